#include "convert/PdfLayout.h"

#include <cmath>

namespace modPDF {
namespace {

// Rounds numerator / denominator to the nearest integer, halves to even. Both are exact
// integers far below 2^53, so the quotient of the doubles is exactly .5 only when the
// fraction is.
qint64 roundHalfEven(qint64 numerator, qint64 denominator)
{
    return qint64(std::nearbyint(double(numerator) / double(denominator)));
}

} // namespace

PdfLayout SetPageLayout(const QString &fontName, int fontSize, float pageWidth, float pageHeight)
{
    if (fontSize <= 0)
        throw PdfError{QStringLiteral("Ungültige Schriftgröße: %1").arg(fontSize)};
    PdfLayout layout;
    layout.pageWidth = int(std::nearbyint(pageWidth));
    layout.pageHeight = int(std::nearbyint(pageHeight));
    layout.fontSize = fontSize;
    layout.leadingTenThousandths = qint64(fontSize) * 12000;
    layout.pageCapacity = int(roundHalfEven(qint64(layout.pageHeight - 72) * 10000, layout.leadingTenThousandths));

    // factor x (page width - 72) / font size, with the factors 1.5, 2 and 2.2 as fractions
    const qint64 usableWidth = layout.pageWidth - 72;
    const QString family = fontName.toLower();
    if (family == QLatin1String("courier"))
        layout.lineWidth = int(roundHalfEven(3 * usableWidth, 2 * qint64(fontSize)));
    else if (family == QLatin1String("arial"))
        layout.lineWidth = int(roundHalfEven(2 * usableWidth, fontSize));
    else
        layout.lineWidth = int(roundHalfEven(22 * usableWidth, 10 * qint64(fontSize)));
    layout.pageNumberX = layout.pageWidth / 2.0;

    if (layout.lineWidth < 2 || layout.pageCapacity < 1) {
        throw PdfError{QStringLiteral("Die Seite ist zu klein für die Schriftgröße %1: %2 Zeilen zu %3 Zeichen.")
                           .arg(fontSize)
                           .arg(layout.pageCapacity)
                           .arg(layout.lineWidth)};
    }
    return layout;
}

} // namespace modPDF
