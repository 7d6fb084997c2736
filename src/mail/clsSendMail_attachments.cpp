// Attachments: their part headers, the file streamed in chunks, and their content type.
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include <QFile>
#include <QMimeDatabase>

namespace {

// 200 base64 lines of 76 characters per chunk.
constexpr qint64 kBase64ChunkBytes = 11400;
constexpr qint64 kUULineBytes = 45;
// 50 uuencoded lines per write keep the writes few without holding much.
constexpr qint64 kUUChunkBytes = kUULineBytes * 50;

QByteArray uuencodedLines(QByteArrayView chunk)
{
    QByteArray lines;
    lines.reserve(chunk.size() / kUULineBytes * 65 + 65);
    for (qsizetype pos = 0; pos < chunk.size(); pos += kUULineBytes) {
        const QByteArray line =
            SendMailEncoders::UUEncodeLine(chunk.sliced(pos, std::min(kUULineBytes, chunk.size() - pos)));
        // A 14-byte line starts with "." and would otherwise end the mail data early.
        if (line.startsWith('.'))
            lines += '.';
        lines += line;
        lines += "\r\n";
    }
    return lines;
}

} // namespace

bool clsSendMail::WriteAttachment(MessageSink &sink, qsizetype index, bool related, const QString &boundary)
{
    const QString &name = m_AttachmentNames[index];
    const bool inlined = m_InlineFlags.value(index);
    emit Status(inlined ? QLatin1String("Sende eingebundene Datei: ") + name + QLatin1String("...")
                        : QLatin1String("Sende Anlage:  ") + name + QLatin1String("..."));
    const bool base64 = m_EncodeType == 0;
    QString head;
    if (base64) {
        head = QLatin1String("--") + boundary + QLatin1String("\r\nContent-Type: ") +
               GetContentType(name, QStringLiteral("application/octet-stream")) + QLatin1String(";\r\n\tname=\"") +
               name +
               QLatin1String("\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                             "\tfilename=\"") +
               name + QLatin1String("\"\r\n");
        if (inlined && related)
            head += QLatin1String("Content-ID: <") + name + QLatin1String(">\r\n");
        head += QLatin1String("\r\n");
    } else {
        head = QLatin1String("begin 600 ") + name + QLatin1String("\r\n");
    }
    return sink.write(SendMailEncoders::mailBytes(head)) && StreamFile(sink, m_AttachmentPaths[index], base64) &&
           sink.write(base64 ? QByteArray("\r\n") : QByteArray("end\r\n"));
}

bool clsSendMail::StreamFile(MessageSink &sink, const QString &path, bool base64)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        AddError(QStringLiteral("Die Anlage %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
        ReportFailure();
        return false;
    }
    QByteArray chunk(base64 ? kBase64ChunkBytes : kUUChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count < 0) {
            AddError(QStringLiteral("Die Anlage %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
            ReportFailure();
            return false;
        }
        if (count == 0)
            return true;
        const QByteArrayView piece(chunk.constData(), count);
        if (!sink.write(base64 ? SendMailEncoders::EncodeBase64Bytes(piece) : uuencodedLines(piece)))
            return false;
    }
}

QString clsSendMail::GetContentType(const QString &strFile, const QString &strDefault) const
{
    const qsizetype dot = strFile.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return strDefault;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QLatin1String("file") + strFile.mid(dot));
    return types.isEmpty() ? strDefault : types.first().name();
}
