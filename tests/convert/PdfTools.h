#pragma once

#include <QList>
#include <QString>

// Checks a PDF with independent tools: qpdf --check, a byte-level cross-reference check
// in Python, and pdftotext to read the text back. A missing tool is a failure.
struct PdfCheck {
    QString problem; // empty when every check passed
    QList<int> objectOrder;
    QStringList pages; // text of each page, as pdftotext reads it
};

PdfCheck checkPdf(const QString &path);
