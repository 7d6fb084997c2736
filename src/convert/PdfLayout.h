#pragma once

#include <QString>

namespace modPDF {

// How the text is placed on a page. Nothing is measured: the characters per line follow
// from a fixed width factor per font family.
struct PdfLayout {
    int pageWidth = 0;  // points
    int pageHeight = 0; // points
    int fontSize = 0;
    qint64 leadingTenThousandths = 0; // font size x 1.2, kept exact
    int pageCapacity = 0;             // lines per page
    int lineWidth = 0;                // characters per line
    double pageNumberX = 0;
    static constexpr int kPageNumberY = 25;
};

// Throws PdfError when the page cannot hold at least one line of two characters.
PdfLayout SetPageLayout(const QString &fontName, int fontSize, float pageWidth, float pageHeight);

// A failure that stops the conversion, with the description the user sees.
struct PdfError {
    QString description;
};

} // namespace modPDF
