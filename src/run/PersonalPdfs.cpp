#include "run/PersonalPdfs.h"

#include "Version.h"
#include "convert/modPDF.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString PersonalPdfs::make(int index, const MessagePdfSource &source, const QString &text, const QString &title)
{
    // One subfolder per PDF keeps equal file names apart.
    const QDir folder(m_folder.path());
    const QString subfolder = QString::number(index);
    const QString pdf = folder.filePath(subfolder + QLatin1Char('/') + QFileInfo(source.path).fileName());
    QFile::remove(pdf);
    if (!m_folder.isValid() || (!folder.exists(subfolder) && !folder.mkdir(subfolder)))
        return pdf;
    const QString textFile = folder.filePath(subfolder + QStringLiteral(".txt"));
    const QByteArray bytes = platform::encodeTextFile(text + QLatin1String("\r\n"));
    QSaveFile file(textFile);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        writeMessagePdf(textFile, pdf, source.author, title);
    return pdf;
}

void PersonalPdfs::writeMessagePdf(const QString &textFile, const QString &pdf, const QString &author,
                                   const QString &title)
{
    modPDF::TextFileToPdf(textFile, pdf, author, QStringLiteral("Brevanto " BREVANTO_VERSION), QString(), title, title,
                          QStringLiteral("Courier"), 10, 0, 595, 842);
}
