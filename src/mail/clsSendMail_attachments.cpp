// Attachments: their part headers, the file streamed in chunks, and their content type.
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QMimeDatabase>

#include <string_view>

namespace {

// 200 base64 lines of 76 characters per chunk.
constexpr qint64 kBase64ChunkBytes = 11400;
constexpr qint64 kUULineBytes = 45;
// 50 uuencoded lines per write keep the writes few without holding much.
constexpr qint64 kUUChunkBytes = kUULineBytes * 50;

// Percent-encoded pieces of an RFC 2231 value per header line: short enough for the usual
// 78-character lines, and a character's bytes are never split between two pieces.
constexpr qsizetype kExtendedPieceLength = 54;

// The characters RFC 2231 lets stand for themselves in an extended value.
bool isAttributeChar(uchar c)
{
    static constexpr std::string_view kMarks = "!#$&+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           kMarks.find(char(c)) != std::string_view::npos;
}

QString percentEncoded(uchar c)
{
    return isAttributeChar(c) ? QString(QChar(c))
                              : QLatin1Char('%') + QString::number(c, 16).toUpper().rightJustified(2, u'0');
}

// `attribute*=UTF-8''…`, continued over several lines (`attribute*0*=UTF-8''…;`,
// `attribute*1*=…`) for a long value: from the parameter's tab to the end of its last line.
QString extendedParameter(const QString &attribute, const QString &value)
{
    QStringList pieces{QString()};
    const QByteArray bytes = value.toUtf8();
    for (qsizetype pos = 0; pos < bytes.size();) {
        QString character = percentEncoded(uchar(bytes[pos++]));
        while (pos < bytes.size() && (uchar(bytes[pos]) & 0xC0) == 0x80)
            character += percentEncoded(uchar(bytes[pos++]));
        if (pieces.last().size() + character.size() > kExtendedPieceLength)
            pieces << QString();
        pieces.last() += character;
    }
    const QString charset = QStringLiteral("UTF-8''");
    if (pieces.size() == 1)
        return QStringLiteral("\t%1*=%2%3\r\n").arg(attribute, charset, pieces.first());
    QStringList lines;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        lines << QStringLiteral("\t%1*%2*=%3%4").arg(attribute).arg(i).arg(i == 0 ? charset : QString(), pieces[i]);
    return lines.join(QLatin1String(";\r\n")) + QLatin1String("\r\n");
}

// Encoded words for a quoted parameter value. The Q form lets a quote or backslash stand for
// itself, which would end or escape within the quoted value; "=22" and "=5C" mean the same
// inside an encoded word, and the B form holds neither character.
QString quotedEncodedWords(const QString &value)
{
    QString words = SendMailEncoders::EncodeHeaderText(value, false);
    words.replace(QLatin1Char('"'), QLatin1String("=22")).replace(QLatin1Char('\\'), QLatin1String("=5C"));
    return QLatin1Char('"') + words + QLatin1Char('"');
}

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
        // A name with other characters than ASCII goes out in the forms mail programs write and
        // read: an encoded word for the type's name, RFC 2231 for the file name.
        const bool plainName = platform::isAscii(name);
        head = QLatin1String("--") + boundary + QLatin1String("\r\nContent-Type: ") +
               GetContentType(name, QStringLiteral("application/octet-stream")) + QLatin1String(";\r\n\tname=") +
               (plainName ? QLatin1Char('"') + name + QLatin1Char('"') : quotedEncodedWords(name)) +
               QLatin1String("\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n") +
               (plainName ? QLatin1String("\tfilename=\"") + name + QLatin1String("\"\r\n")
                          : extendedParameter(QStringLiteral("filename"), name));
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
