// The mail data written during DATA: header lines, the text part, attachments, the end.
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include "platform/Clock.h"
#include "platform/DomainNames.h"

#include <QDateTime>

namespace {

using SendMailEncoders::EncodeHeaderText;

const QString kCrLf = QStringLiteral("\r\n");
const QString kFold = QStringLiteral(", \r\n\t");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Days since 30 December 1899 and the fraction of the day passed, both in hexadecimal.
QString boundaryAt(const QDateTime &now)
{
    static const QDate dayZero(1899, 12, 30);
    const qint64 day = dayZero.daysTo(now.date());
    const qint64 fraction = qRound64(now.time().msecsSinceStartOfDay() / 86400000.0 * 100000000.0);
    const auto hex = [](qint64 value) {
        return QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    };
    return QStringLiteral("----_=_NextPart_000_") + hex(day) + QLatin1Char('.') + hex(fraction);
}

QString dateLine(const QDateTime &now, const QString &zoneOffset)
{
    static const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = now.date();
    return QStringLiteral("Date: %1, %2 %3 %4 %5 %6")
        .arg(QLatin1String(weekdays[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(now.time().toString(QStringLiteral("HH:mm:ss")), zoneOffset);
}

// Each line on its own: a line with a character outside Latin-1 goes out as UTF-8.
QByteArray linesAsBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += SendMailEncoders::mailBytes(line) + "\r\n";
    return bytes;
}

} // namespace

bool clsSendMail::UsesUtf8() const
{
    return SendMailEncoders::needsUtf8(m_Message);
}

QString clsSendMail::FromPart() const
{
    const QString from = platform::asciiAddress(m_from);
    const QString name =
        m_FromDisplayName.trimmed().isEmpty() ? quoted(from) : EncodeHeaderText(m_FromDisplayName, true);
    return name + QLatin1String(" <") + from + QLatin1Char('>');
}

QString clsSendMail::AddressListText(const QStringList &addresses, const QStringList &names) const
{
    QStringList entries;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString name = names.value(i);
        const QString address = platform::asciiAddress(addresses[i]);
        entries << (name.isEmpty() ? quoted(address.trimmed()) : EncodeHeaderText(name, true)) + QLatin1String(" <") +
                       address + QLatin1Char('>');
    }
    return entries.join(kFold);
}

QByteArray clsSendMail::HeaderBlock(bool multipart, bool related, const QString &boundary, const QDateTime &now) const
{
    QStringList lines;
    lines << QLatin1String("From: ") + FromPart();
    lines << QLatin1String("To: ") + AddressListText(m_Recipient, m_RecipientDisplayName);
    if (!m_CcRecipient.isEmpty())
        lines << QLatin1String("Cc: ") + AddressListText(m_CcRecipient, m_CcDisplayName);
    lines << QLatin1String("Subject: ") + EncodeHeaderText(m_subject, false);
    if (!m_ReplyToAddress.isEmpty())
        lines << QLatin1String("Reply-to: <") + platform::asciiAddress(m_ReplyToAddress) + QLatin1Char('>');
    lines << dateLine(now, m_ZoneOffset);
    if (m_EncodeType != 0)
        return linesAsBytes(lines);

    lines << QStringLiteral("MIME-Version: 1.0");
    if (m_Priority != 3) {
        lines << QLatin1String("X-Priority: ") + QString::number(m_Priority);
        lines << QLatin1String("X-MSMail-Priority: ") + m_PriorityWord;
    }
    if (m_Receipt)
        lines << QLatin1String("Disposition-Notification-To: ") + FromPart();
    if (multipart) {
        lines << (related ? QStringLiteral("Content-Type: multipart/related;")
                          : QStringLiteral("Content-Type: multipart/mixed;"));
        lines << QLatin1String("\tboundary=") + quoted(boundary);
        lines << QString() << QStringLiteral("This is a multi-part message in MIME format.") << QString();
        lines << QLatin1String("--") + boundary;
    }
    lines << (m_AsHTML ? QStringLiteral("Content-Type: text/html;") : QStringLiteral("Content-Type: text/plain;"));
    lines << QLatin1String("\tcharset=") + quoted(UsesUtf8() ? QStringLiteral("utf-8") : QStringLiteral("iso-8859-1"));
    lines << QLatin1String("Content-Transfer-Encoding: ") +
                 (m_HasEightBit ? QLatin1String("8bit") : QLatin1String("7bit"));
    if (m_AsHTML && !m_ContentBase.isEmpty())
        lines << QLatin1String("Content-Base: ") + quoted(m_ContentBase);
    return linesAsBytes(lines);
}

bool clsSendMail::WriteMessage(MessageSink &sink)
{
    const bool hasAttachments = !m_AttachmentPaths.isEmpty();
    const bool related = hasAttachments && LinkInlineFiles();
    const bool multipart = m_EncodeType == 0 && hasAttachments;
    // One reading of the clock serves the boundary and the Date line: it is not cheap.
    const QDateTime now = platform::currentDateTime();
    const QString boundary = m_EncodeType == 0 ? boundaryAt(now) : QString();

    if (!sink.write(HeaderBlock(multipart, related, boundary, now)))
        return false;
    if (!sink.write("\r\n\r\n" + SendMailEncoders::mailBytes(m_Message) + "\r\n\r\n\r\n"))
        return false;
    for (qsizetype index = 0; index < m_AttachmentPaths.size(); ++index) {
        if (!WriteAttachment(sink, index, related, boundary))
            return false;
    }
    if (multipart &&
        !sink.write(SendMailEncoders::mailBytes(QString(QLatin1String("--") + boundary + QLatin1String("--") + kCrLf))))
        return false;
    return sink.write(".\r\n");
}
