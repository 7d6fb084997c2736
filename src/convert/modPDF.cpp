#include "convert/modPDF.h"

#include "convert/PdfWriter.h"
#include "convert/ReplaceText.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace modPDF {
namespace {

QByteArray readInput(const QString &path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw PdfError{QStringLiteral("Die Datei '%1' kann nicht gelesen werden: %2").arg(path, input.errorString())};
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        throw PdfError{QStringLiteral("Die Datei '%1' kann nicht gelesen werden: %2").arg(path, input.errorString())};
    // The page font shows Windows-1252; a text file written in UTF-8 is brought into it.
    return platform::toWindows1252(platform::decodeTextFile(bytes));
}

void convert(const QString &inputPath, const QString &outputPath, const PdfInfo &info, qint16 fontSize, qint16 rotation,
             float pageWidth, float pageHeight)
{
    if (FileExists(outputPath) && !QFile::remove(outputPath))
        throw PdfError{QStringLiteral("Die Datei '%1' kann nicht gelöscht werden.").arg(outputPath)};
    const PdfLayout layout = SetPageLayout(info.fontName, fontSize, pageWidth, pageHeight);

    // Built under a temporary name and renamed only when complete, so a failed
    // conversion never leaves a truncated file that could be attached.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly))
        throw PdfError{
            QStringLiteral("Die Datei '%1' kann nicht angelegt werden: %2").arg(outputPath, output.errorString())};
    PdfWriter writer(output, layout, rotation);
    writer.writeFileHeader();
    writer.writeInfoAndResources(info);
    writer.writePages(readInput(inputPath));
    writer.writeCatalogAndTrailer();
    if (!output.commit())
        throw PdfError{
            QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2").arg(outputPath, output.errorString())};
}

} // namespace

void TextFileToPdf(const QString &inputPath, const QString &outputPath, const QString &author, const QString &creator,
                   const QString &keywords, const QString &subject, const QString &title, const QString &fontName,
                   qint16 fontSize, qint16 rotation, float pageWidth, float pageHeight)
{
    if (!FileExists(inputPath)) {
        platform::showMessageBox(QStringLiteral("File '") + inputPath + QStringLiteral("' does not exist."),
                                 platform::kAppTitle, platform::BoxIcon::Error);
        return;
    }
    try {
        convert(inputPath, outputPath, PdfInfo{author, creator, keywords, subject, title, fontName}, fontSize, rotation,
                pageWidth, pageHeight);
    } catch (const PdfError &error) {
        platform::showMessageBox(error.description, platform::kAppTitle, platform::BoxIcon::Error);
    }
}

bool FileExists(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

QString ReplaceAll(const QString &text, const QString &search, const QString &replacement)
{
    return convert::replaceEach(text, search, replacement,
                                [](const QString &t, const QString &s, qsizetype from) { return t.indexOf(s, from); });
}

QByteArray ReplaceAll(const QByteArray &text, const QByteArray &search, const QByteArray &replacement)
{
    return convert::replaceEach(
        text, search, replacement,
        [](const QByteArray &t, const QByteArray &s, qsizetype from) { return t.indexOf(s, from); });
}

} // namespace modPDF
