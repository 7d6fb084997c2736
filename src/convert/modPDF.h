#pragma once

#include <QByteArray>
#include <QString>

// Writes a plain text file as a PDF 1.2 file in one of the standard Type 1 fonts, page
// after page with a page number at each foot. Needs no PDF library and embeds no font.
namespace modPDF {

// Converts the whole input file. Failures are shown in a box; the caller learns the
// outcome by looking at the output with FileExists. The output appears only when it is
// complete.
void TextFileToPdf(const QString &inputPath, const QString &outputPath, const QString &author, const QString &creator,
                   const QString &keywords, const QString &subject, const QString &title, const QString &fontName,
                   qint16 fontSize, qint16 rotation, float pageWidth, float pageHeight);

// True when the file's length can be read and is greater than 0.
bool FileExists(const QString &path);

// Replaces every occurrence of a non-empty search text; the search goes on after the
// inserted replacement, which is never searched again.
QString ReplaceAll(const QString &text, const QString &search, const QString &replacement);
QByteArray ReplaceAll(const QByteArray &text, const QByteArray &search, const QByteArray &replacement);

} // namespace modPDF
