// One attachment of a mail: its part header or "begin" line, the file streamed in chunks.
#include "mail/AttachmentPart.h"

#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "platform/CodePage.h"

#include <QFile>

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

bool AttachmentPart::write(MessageSink &sink, const MailAttachment &attachment, bool base64, bool withContentId,
                           const QString &boundary, QString &failure)
{
    const QString &name = attachment.name;
    QString head;
    if (base64) {
        // A name with other characters than ASCII goes out in the forms mail programs write and
        // read: an encoded word for the type's name, RFC 2231 for the file name.
        const bool plainName = platform::isAscii(name);
        head = QLatin1String("--") + boundary + QLatin1String("\r\nContent-Type: ") + attachment.contentType +
               QLatin1String(";\r\n\tname=") +
               (plainName ? QLatin1Char('"') + name + QLatin1Char('"') : quotedEncodedWords(name)) +
               QLatin1String("\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n") +
               (plainName ? QLatin1String("\tfilename=\"") + name + QLatin1String("\"\r\n")
                          : extendedParameter(QStringLiteral("filename"), name));
        if (withContentId)
            head += QLatin1String("Content-ID: <") + name + QLatin1String(">\r\n");
        head += QLatin1String("\r\n");
    } else {
        head = QLatin1String("begin 600 ") + name + QLatin1String("\r\n");
    }
    if (!sink.write(SendMailEncoders::mailBytes(head)))
        return false;

    QFile file(attachment.path);
    const auto unreadable = [&] {
        failure =
            QStringLiteral("Die Anlage %1 kann nicht gelesen werden: %2").arg(attachment.path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return unreadable();
    QByteArray chunk(base64 ? kBase64ChunkBytes : kUUChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 count = file.read(chunk.data(), chunk.size());
        if (count < 0)
            return unreadable();
        if (count == 0)
            break;
        total += count;
        const QByteArrayView piece(chunk.constData(), count);
        if (!sink.write(base64 ? SendMailEncoders::EncodeBase64Bytes(piece) : uuencodedLines(piece)))
            return false;
    }
    // A file that changed after it was looked at would go out other than announced, or empty.
    if (total != attachment.size) {
        failure = QStringLiteral("Die Anlage %1 wurde während des Versands verändert.").arg(attachment.path);
        return false;
    }
    return sink.write(base64 ? QByteArray("\r\n") : QByteArray("end\r\n"));
}
