// The mail data written during DATA: header lines, the text part, attachments, the end.
#include "mail/ByteWriter.h"
#include "mail/HeaderLines.h"
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/WireText.h"
#include "mail/clsSendMail.h"

#include "convert/modHTML2Text.h"

#include "platform/Clock.h"
#include "platform/CrLf.h"
#include "platform/DomainNames.h"

#include <QDateTime>

#include <QRandomGenerator>
#include <charconv>

namespace {

using SendMailEncoders::EncodeHeaderText;

const QString kFold = QStringLiteral(", \r\n\t");

QString quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    return result.append(QLatin1Char('"')).append(text).append(QLatin1Char('"'));
}

// The boundary's fixed start; its counter ("000") tells the parts of a message apart.
constexpr QLatin1StringView kBoundaryStart("----_=_NextPart_000_");
constexpr qsizetype kBoundaryCounterEnd = kBoundaryStart.size() - 2;

// The fixed start, then the days since 30 December 1899 and the fraction of the day passed, in
// upper-case hexadecimal of at least eight digits. Made for every mail: written in place.
QString boundaryAt(const QDateTime &now)
{
    static const QDate dayZero(1899, 12, 30);
    const qint64 day = dayZero.daysTo(now.date());
    const qint64 fraction = qRound64(now.time().msecsSinceStartOfDay() / 86400000.0 * 100000000.0);
    QString boundary(kBoundaryStart.size() + 2 * 17 + 1, Qt::Uninitialized);
    QChar *at = std::copy(kBoundaryStart.cbegin(), kBoundaryStart.cend(), boundary.data());
    const auto putHex = [&at](qint64 value) {
        char digits[17];
        const qsizetype count = std::to_chars(digits, digits + sizeof digits, value, 16).ptr - digits;
        at = std::fill_n(at, std::max<qsizetype>(0, 8 - count), QLatin1Char('0'));
        for (qsizetype i = 0; i < count; ++i)
            *at++ = QLatin1Char(digits[i] >= 'a' ? char(digits[i] - 'a' + 'A') : digits[i]);
    };
    putHex(day);
    *at++ = QLatin1Char('.');
    putHex(fraction);
    boundary.truncate(at - boundary.constData());
    return boundary;
}

// The inner boundary of an alternative differs from the outer one in its counter ("001"), so
// neither delimiter line can be taken for the other.
QString alternativeBoundary(const QString &boundary)
{
    QString inner = boundary;
    inner[kBoundaryCounterEnd] = QLatin1Char('1');
    return inner;
}

// A number in base 36 at `at`, which has room for it; returns the end.
char *base36(char *at, quint64 value)
{
    return std::to_chars(at, at + 13, value, 36).ptr; // 2^64 has 13 digits in base 36
}

} // namespace

// Time, a counter and random bits: unique across mails, runs and machines. The right side is the
// sender's domain in its ASCII form, or "localhost" when there is no usable one.
QByteArray clsSendMail::NewMessageId() const
{
    static quint64 counter = 0;
    if (m_MessageIdFrom != m_from || m_MessageIdDomain.isEmpty()) {
        const qsizetype at = m_from.lastIndexOf(QLatin1Char('@'));
        const QString domain = at < 0 ? QString() : platform::asciiHostName(m_from.mid(at + 1));
        const bool usable = !domain.isEmpty() && std::all_of(domain.cbegin(), domain.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                   c == u'-';
        });
        m_MessageIdFrom = m_from;
        m_MessageIdDomain = usable ? domain.toLatin1() : QByteArray("localhost");
    }
    // Written in place: a Message-ID is made for every mail.
    QByteArray id(3 * 13 + 5 + m_MessageIdDomain.size(), Qt::Uninitialized);
    char *at = id.data();
    *at++ = '<';
    at = base36(at, quint64(QDateTime::currentMSecsSinceEpoch()));
    *at++ = '.';
    at = base36(at, ++counter);
    *at++ = '.';
    at = base36(at, QRandomGenerator::global()->generate64());
    *at++ = '@';
    at = std::copy(m_MessageIdDomain.cbegin(), m_MessageIdDomain.cend(), at);
    *at++ = '>';
    id.truncate(at - id.constData());
    return id;
}

QString clsSendMail::DateLine(const QDateTime &now) const
{
    // The local date and second as they are held: converting to UTC would ask the time zone.
    const qint64 second = now.date().toJulianDay() * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    if (second == m_DateLineSecond)
        return m_DateLine;
    static const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = now.date();
    m_DateLine = QStringLiteral("Date: %1, %2 %3 %4 %5 %6")
                     .arg(QLatin1String(weekdays[date.dayOfWeek() - 1]))
                     .arg(date.day())
                     .arg(QLatin1String(months[date.month() - 1]))
                     .arg(date.year(), 4, 10, QLatin1Char('0'))
                     .arg(now.time().toString(QStringLiteral("HH:mm:ss")), m_ZoneOffset);
    m_DateLineSecond = second;
    return m_DateLine;
}

const QByteArray &clsSendMail::MessageBytes() const
{
    if (!m_MessageBytesValid) {
        m_MessageWire.utf8 = SendMailEncoders::needsUtf8(m_Message);
        m_MessageWire.bytes = SendMailEncoders::charsetBytes(m_Message, m_MessageWire.utf8);
        m_MessageBytesValid = true;
    }
    return m_MessageWire.bytes;
}

// The HTML as the reader sees it (dot-stuffing undone), through the program's own conversion,
// then prepared for the wire like any message text.
const QByteArray &clsSendMail::TextPartBytes() const
{
    if (m_TextPartValid && m_TextPartVersion == m_MessageVersion)
        return m_TextPart.bytes;
    QString html = MessageText();
    html.replace(QLatin1String("\r\n.."), QLatin1String("\r\n."));
    if (html.startsWith(QLatin1String("..")))
        html.remove(0, 1);
    StoreTextPart(modHTML2Text::HtmlToText(html, QString()), false);
    return m_TextPart.bytes;
}

// Keeps the text part of the current message, prepared for the wire like any message text.
void clsSendMail::StoreTextPart(const QString &converted, bool breaksToCrLf) const
{
    m_TextPart = WireText::prepared(converted, breaksToCrLf);
    m_TextPartVersion = m_MessageVersion;
    m_TextPartValid = true;
}

bool clsSendMail::UsesUtf8() const
{
    MessageBytes();
    return m_MessageWire.utf8;
}

// The same sender for every mail of a run: worked out again only when it changes.
QString clsSendMail::FromPart() const
{
    if (m_FromPartFrom == m_from && m_FromPartName == m_FromDisplayName && !m_FromPart.isEmpty())
        return m_FromPart;
    const QString from = platform::asciiAddress(m_from);
    const QString name =
        m_FromDisplayName.trimmed().isEmpty() ? quoted(from) : EncodeHeaderText(m_FromDisplayName, true);
    m_FromPartFrom = m_from;
    m_FromPartName = m_FromDisplayName;
    return m_FromPart = name + QLatin1String(" <") + from + QLatin1Char('>');
}

const QString &clsSendMail::SubjectText() const
{
    if (!m_SubjectTextValid) {
        m_SubjectText = EncodeHeaderText(m_subject, false);
        m_SubjectTextValid = true;
    }
    return m_SubjectText;
}

QString clsSendMail::AddressListText(const QStringList &addresses, const QStringList &names) const
{
    // Room for every name encoded, which takes about four characters for each of its own.
    qsizetype room = 0;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        room += 2 * addresses[i].size() + 4 * names.value(i).size() + 48;
    QString text;
    text.reserve(room);
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString name = names.value(i);
        const QString address = platform::asciiAddress(addresses[i]);
        if (i > 0)
            text += kFold;
        if (name.isEmpty())
            text.append(QLatin1Char('"')).append(QStringView(address).trimmed()).append(QLatin1Char('"'));
        else
            SendMailEncoders::AppendHeaderText(name, true, text);
        text.append(QLatin1String(" <")).append(address).append(QLatin1Char('>'));
    }
    return text;
}

void clsSendMail::BodyPartHeader(HeaderLines &lines, bool html, bool utf8, bool eightBit) const
{
    lines.add(html ? "Content-Type: text/html;" : "Content-Type: text/plain;");
    lines.add(utf8 ? "\tcharset=\"utf-8\"" : "\tcharset=\"iso-8859-1\"");
    lines.add(eightBit ? "Content-Transfer-Encoding: 8bit" : "Content-Transfer-Encoding: 7bit");
    if (html && !m_ContentBase.isEmpty())
        lines.add(QLatin1StringView("Content-Base: "), quoted(m_ContentBase));
}

QByteArray clsSendMail::HeaderBlock(bool multipart, bool related, bool alternative, const QString &boundary,
                                    const QDateTime &now) const
{
    HeaderLines lines;
    lines.add(QLatin1StringView("From: "), FromPart());
    lines.add(QLatin1StringView("To: "), AddressListText(m_Recipient, m_RecipientDisplayName));
    if (!m_CcRecipient.isEmpty())
        lines.add(QLatin1StringView("Cc: "), AddressListText(m_CcRecipient, m_CcDisplayName));
    lines.add(QLatin1StringView("Subject: "), SubjectText());
    if (!m_ReplyToAddress.isEmpty())
        lines.add(QLatin1StringView("Reply-to: <"),
                  QString(platform::asciiAddress(m_ReplyToAddress) + QLatin1Char('>')));
    lines.add(DateLine(now));
    lines.add(QLatin1StringView("Message-ID: "), QByteArrayView(NewMessageId()));
    for (const QString &line : m_ListUnsubscribeLines)
        lines.add(line);
    if (m_EncodeType != 0)
        return lines.take();

    lines.add("MIME-Version: 1.0");
    if (m_Priority != 3) {
        lines.add(QLatin1StringView("X-Priority: "), QByteArray::number(m_Priority));
        lines.add(QLatin1StringView("X-MSMail-Priority: "), m_PriorityWord);
    }
    if (m_Receipt)
        lines.add(QLatin1StringView("Disposition-Notification-To: "), FromPart());
    if (multipart) {
        lines.add(related ? "Content-Type: multipart/related;" : "Content-Type: multipart/mixed;");
        lines.add(QLatin1StringView("\tboundary="), quoted(boundary));
        lines.add("").add("This is a multi-part message in MIME format.").add("");
        lines.add(QLatin1StringView("--"), boundary);
    }
    if (alternative) {
        lines.add("Content-Type: multipart/alternative;");
        lines.add(QLatin1StringView("\tboundary="), quoted(alternativeBoundary(boundary)));
    } else {
        BodyPartHeader(lines, m_AsHTML, UsesUtf8(), m_MessageWire.eightBit);
    }
    return lines.take();
}

// The text part first, as the simplest form, then the HTML exactly as it goes out without one.
// Inside a multipart/mixed or multipart/related the alternative is the first part, the root
// that an RFC 2387 reader shows, and the HTML in it still finds its images by Content-ID.
const QByteArray &clsSendMail::AlternativeBody(const QString &boundary, bool nested) const
{
    const QByteArray delimiter = "--" + alternativeBoundary(boundary).toLatin1();
    const QByteArray &text = TextPartBytes();
    const QByteArray &html = MessageBytes();
    HeaderLines textHead;
    BodyPartHeader(textHead, false, m_TextPart.utf8, m_TextPart.eightBit);
    HeaderLines htmlHead;
    BodyPartHeader(htmlHead, true, UsesUtf8(), m_MessageWire.eightBit);
    // Written into the last mail's buffer, piece by piece: it is made for every HTML mail.
    {
        ByteWriter body(m_AlternativeBody, text.size() + html.size() + 512);
        const auto writePart = [&](const HeaderLines &head, const QByteArray &bytes) {
            body.write(delimiter);
            body.write("\r\n");
            body.write(head.bytes());
            body.write("\r\n\r\n");
            body.write(bytes);
            body.write("\r\n\r\n\r\n");
        };
        body.write("\r\n");
        if (!nested)
            body.write("This is a multi-part message in MIME format.\r\n\r\n");
        writePart(textHead, text);
        writePart(htmlHead, html);
        body.write(delimiter);
        body.write("--\r\n");
        if (nested)
            body.write("\r\n");
    }
    return m_AlternativeBody;
}

bool clsSendMail::WriteMessage(MessageSink &sink)
{
    const bool hasAttachments = !m_AttachmentPaths.isEmpty();
    const bool related = hasAttachments && LinkInlineFiles();
    const bool multipart = m_EncodeType == 0 && hasAttachments;
    const bool alternative = m_EncodeType == 0 && m_AsHTML && m_HtmlTextPart;
    // One reading of the clock serves the boundary and the Date line: it is not cheap.
    const QDateTime now = platform::currentDateTime();
    const QString boundary = multipart || alternative ? boundaryAt(now) : QString();

    if (!sink.write(HeaderBlock(multipart, related, alternative, boundary, now)))
        return false;
    // The text goes to the sink as it is held, between its blank lines, without a copy.
    if (alternative ? !sink.write(AlternativeBody(boundary, multipart))
                    : !sink.write(QByteArrayLiteral("\r\n\r\n")) || !sink.write(MessageBytes()) ||
                          !sink.write(QByteArrayLiteral("\r\n\r\n\r\n")))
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
