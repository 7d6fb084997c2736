// The mail data written during DATA: header lines, the text part, attachments, the end.
#include "mail/MailComposer.h"

#include "mail/AttachmentPart.h"
#include "mail/HeaderLines.h"
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "platform/Clock.h"
#include "platform/DomainNames.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <charconv>

namespace {

// Ends one address and folds the header line: the tab after CR LF continues the To or Cc line.
const QString kFold = QStringLiteral(", \r\n\t");

// Wraps the text in double quotes as it stands, for the boundary and Content-Base values.
QString quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    return result.append(QLatin1Char('"')).append(text).append(QLatin1Char('"'));
}

// The boundary's fixed start; its counter ("000") tells the parts of a message apart.
constexpr QLatin1StringView kBoundaryStart("----_=_NextPart_000_");
// The start ends in "000_", so its size minus 2 indexes the counter's last digit, where
// alternativeBoundary writes '1'.
constexpr qsizetype kBoundaryCounterEnd = kBoundaryStart.size() - 2;

// The fixed start, then the days since 30 December 1899 and the fraction of the day passed, in
// upper-case hexadecimal of at least eight digits.
QString boundaryAt(const QDateTime &now)
{
    static const QDate dayZero(1899, 12, 30);
    const qint64 day = dayZero.daysTo(now.date());
    // The fraction is the part of the day scaled to 100000000: at noon on the day after dayZero,
    // day 1 and fraction 50000000 give "00000001.02FAF080" after the start.
    const qint64 fraction = qRound64(now.time().msecsSinceStartOfDay() / 86400000.0 * 100000000.0);
    const auto hex = [](qint64 value) { return QString::number(value, 16).toUpper().rightJustified(8, u'0'); };
    return kBoundaryStart + hex(day) + QLatin1Char('.') + hex(fraction);
}

// The inner boundary of an alternative differs from the outer one in its counter ("001"), so
// neither delimiter line can be taken for the other.
QString alternativeBoundary(const QString &boundary)
{
    QString inner = boundary;
    inner[kBoundaryCounterEnd] = QLatin1Char('1');
    return inner;
}

QString dateLine(const QDateTime &now, const QString &zoneOffset)
{
    // dayOfWeek runs from 1 for Monday to 7, and month from 1 to 12, hence the minus one; the
    // names are English whatever the locale, and zoneOffset is appended as given.
    static const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = now.date();
    const QTime time = now.time();
    return QString::asprintf("Date: %s, %d %s %04d %02d:%02d:%02d ", weekdays[date.dayOfWeek() - 1], date.day(),
                             months[date.month() - 1], date.year(), time.hour(), time.minute(), time.second()) +
           zoneOffset;
}

// Every address after the first is preceded by kFold. One without a display name gets its trimmed
// address, quoted, as the phrase; otherwise the name goes through AppendHeaderText. The ASCII
// address follows in angle brackets.
QString addressListText(const QList<MailAddress> &addresses)
{
    QString text;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const MailAddress &address = addresses[i];
        if (i > 0)
            text += kFold;
        if (address.displayName.isEmpty())
            text.append(QLatin1Char('"')).append(QStringView(address.ascii).trimmed()).append(QLatin1Char('"'));
        else
            SendMailEncoders::AppendHeaderText(address.displayName, true, text);
        text.append(QLatin1String(" <")).append(address.ascii).append(QLatin1Char('>'));
    }
    return text;
}

// A number in base 36 at `at`, which has room for it; returns the end.
char *base36(char *at, quint64 value)
{
    // to_chars writes lower-case digits without a terminator; 36^12 < 2^64 ≤ 36^13, so 13 places
    // are always enough.
    return std::to_chars(at, at + 13, value, 36).ptr; // 2^64 has 13 digits in base 36
}

} // namespace

MailComposer::MailComposer(const PreparedMailing &mailing, const MailRecipient &recipient)
    : m_mailing(mailing), m_recipient(recipient), m_subject(mailing.subject), m_encodedSubject(mailing.encodedSubject),
      m_message(mailing.message), m_textPart(mailing.textPart)
{
    // Serial mail: the recipient's gaps replace the subject and its encoded form copied from the
    // mailing.
    if (mailing.subjectTemplate)
        mailing.subjectTemplate->fill(recipient.subjectGaps, m_subject, m_encodedSubject);
    if (mailing.messageTemplate) {
        m_message = mailing.messageTemplate->fill(recipient.messageGaps);
        // A text part template is used only together with a message template; without a message
        // template both keep the mailing's fixed text.
        if (mailing.textPartTemplate)
            m_textPart = mailing.textPartTemplate->fill(recipient.textPartGaps);
    }
}

const QList<MailAttachment> &MailComposer::attachments() const
{
    return m_mailing.attachmentsFor(m_recipient);
}

// Lengths in characters; "\" in the arithmetic is integer division.
qint64 MailComposer::estimatedSize() const
{
    const PreparedMailing &m = m_mailing;
    auto base64Length = [](qint64 length) { return 4 * length / 3; };
    qint64 size = m.from.size() + 93;
    // To and Cc count their address twice and their display name once; Bcc below counts the
    // address once and no name, as headerBlock writes no Bcc line.
    for (const QList<MailAddress> *list : {&m_recipient.to, &m_recipient.cc}) {
        for (qsizetype i = 0; i < list->size(); ++i)
            size += 15 + 2 * list->at(i).address.size() + (i > 0 ? 6 : 0) + list->at(i).displayName.size() + 11;
    }
    for (qsizetype i = 0; i < m_recipient.bcc.size(); ++i)
        size += 15 + m_recipient.bcc.at(i).address.size() + (i > 0 ? 6 : 0);
    if (!m.fromDisplayName.isEmpty())
        size += m.fromDisplayName.size() + 3;
    size += m.from.size();
    if (!m.replyTo.isEmpty())
        size += m.replyTo.size() + 14;
    // A serial mail's message is held as bytes: its text is not made for the count.
    size += m_subject.size() + (m.messageTemplate ? m_message.characters() : m.messageCharacters);
    // encodeType 0 is the form headerBlock writes MIME lines for; the terms below cover those
    // lines.
    if (m.encodeType == 0) {
        size += 64;
        if (!m.contentBase.isEmpty() && m.asHtml)
            size += m.contentBase.size() + 18;
        if (m.receipt)
            size += 36 + m.fromDisplayName.size() + m.from.size();
    }
    const QList<MailAttachment> &files = attachments();
    if (!files.isEmpty()) {
        qint64 total = 0;
        qint64 names = 0;
        for (const MailAttachment &file : files) {
            total += file.size;
            names += file.name.size();
        }
        const qint64 count = files.size();
        size += base64Length(total);
        // Beside the base64 text, MIME adds 2 per 57 file bytes, the CR LF of each 76-character
        // line: 570 bytes give 760 characters plus 20. Uuencoding adds 3 per 45-byte line.
        size += m.encodeType == 0 ? 2 * (total / 57) + 2 * names + 182 * count + 332
                                  : 3 * (total / 45) + names + 20 * count;
    }
    return size;
}

QByteArray MailComposer::messageIdDomain(const QString &from)
{
    // The domain is what follows the last '@', in ASCII host form; no '@', an empty result or any
    // character other than letters, digits, dots and hyphens gives "localhost".
    const qsizetype at = from.lastIndexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? QString() : platform::asciiHostName(from.mid(at + 1));
    const bool usable = !domain.isEmpty() && std::all_of(domain.cbegin(), domain.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
               c == u'-';
    });
    return usable ? domain.toLatin1() : QByteArray("localhost");
}

// Time, a counter and random bits: unique across mails, runs and machines.
QByteArray MailComposer::newMessageId() const
{
    // Mails are composed on several connections' threads at once.
    static std::atomic<quint64> counter = 0;
    const QByteArray &domain = m_mailing.messageIdDomain;
    // Room for three base-36 numbers of up to 13 digits, the five marks "<..@>" and the domain;
    // the truncate keeps only what was written.
    QByteArray id(3 * 13 + 5 + domain.size(), Qt::Uninitialized);
    char *at = id.data();
    *at++ = '<';
    at = base36(at, quint64(QDateTime::currentMSecsSinceEpoch()));
    *at++ = '.';
    // The atomic counter keeps apart two ids made in the same millisecond, whatever threads make
    // them.
    at = base36(at, ++counter);
    *at++ = '.';
    at = base36(at, QRandomGenerator::global()->generate64());
    *at++ = '@';
    at = std::copy(domain.cbegin(), domain.cend(), at);
    *at++ = '>';
    id.truncate(at - id.constData());
    return id;
}

void MailComposer::bodyPartHeader(HeaderLines &lines, bool html, const WireText::Bytes &text) const
{
    // Charset and transfer encoding follow the bytes as they were made: UTF-8 or Latin-1, 8-bit or
    // 7-bit.
    lines.add(html ? "Content-Type: text/html;" : "Content-Type: text/plain;");
    lines.add(text.utf8 ? "\tcharset=\"utf-8\"" : "\tcharset=\"iso-8859-1\"");
    lines.add(text.eightBit ? "Content-Transfer-Encoding: 8bit" : "Content-Transfer-Encoding: 7bit");
    if (html && !m_mailing.contentBase.isEmpty())
        lines.add(QLatin1StringView("Content-Base: "), quoted(m_mailing.contentBase));
}

QByteArray MailComposer::headerBlock(bool multipart, bool alternative, const QString &boundary,
                                     const QDateTime &now) const
{
    const PreparedMailing &m = m_mailing;
    HeaderLines lines;
    lines.add(QLatin1StringView("From: "), m.fromPart);
    lines.add(QLatin1StringView("To: "), addressListText(m_recipient.to));
    if (!m_recipient.cc.isEmpty())
        lines.add(QLatin1StringView("Cc: "), addressListText(m_recipient.cc));
    lines.add(QLatin1StringView("Subject: "), m_encodedSubject);
    if (!m.replyTo.isEmpty())
        lines.add(QLatin1StringView("Reply-to: <"), QString(m.replyToAscii + QLatin1Char('>')));
    lines.add(dateLine(now, m.zoneOffset));
    // A Message-ID set for the recipient is kept; otherwise each call makes a new one.
    lines.add(QLatin1StringView("Message-ID: "),
              QByteArrayView(m_recipient.messageId.isEmpty() ? newMessageId() : m_recipient.messageId));
    if (!m_recipient.runHeader.isEmpty())
        lines.add(QLatin1StringView("X-Brevanto-Lauf: "), QByteArrayView(m_recipient.runHeader));
    // A recipient's own list of unsubscribe lines, when present, replaces the mailing's, even when
    // it is empty; List-Id goes out only with at least one such line.
    const QStringList &unsubscribe = m_recipient.unsubscribeLines ? *m_recipient.unsubscribeLines : m.unsubscribeLines;
    for (const QString &line : unsubscribe)
        lines.add(line);
    if (!unsubscribe.isEmpty() && !m.listIdLine.isEmpty())
        lines.add(m.listIdLine);
    // With any other encodeType the header ends here, without MIME lines.
    if (m.encodeType != 0)
        return lines.take();

    lines.add("MIME-Version: 1.0");
    // Priority 3 is written as no line at all.
    if (m.priority != 3) {
        lines.add(QLatin1StringView("X-Priority: "), QByteArray::number(m.priority));
        lines.add(QLatin1StringView("X-MSMail-Priority: "), m.priorityWord);
    }
    if (m.receipt)
        lines.add(QLatin1StringView("Disposition-Notification-To: "), m.fromPart);
    if (multipart) {
        lines.add(m.related ? "Content-Type: multipart/related;" : "Content-Type: multipart/mixed;");
        lines.add(QLatin1StringView("\tboundary="), quoted(boundary));
        // A blank line ends the message header; the preamble, a blank line and the first delimiter
        // follow, and the first part's header lines continue directly.
        lines.add("").add("This is a multi-part message in MIME format.").add("");
        lines.add(QLatin1StringView("--"), boundary);
    }
    // For an alternative, the header only names the multipart/alternative and its inner boundary;
    // alternativeBody writes the parts.
    if (alternative) {
        lines.add("Content-Type: multipart/alternative;");
        lines.add(QLatin1StringView("\tboundary="), quoted(alternativeBoundary(boundary)));
    } else {
        bodyPartHeader(lines, m.asHtml, m_message);
    }
    return lines.take();
}

// The text part first, as the simplest form, then the HTML exactly as it goes out without one.
// Inside a multipart/mixed or multipart/related the alternative is the first part, the root
// that an RFC 2387 reader shows, and the HTML in it still finds its images by Content-ID.
QByteArray MailComposer::alternativeBody(const QString &boundary, bool nested) const
{
    const QByteArray delimiter = "--" + alternativeBoundary(boundary).toLatin1();
    HeaderLines textHead;
    bodyPartHeader(textHead, false, m_textPart);
    HeaderLines htmlHead;
    bodyPartHeader(htmlHead, true, m_message);
    QByteArray body;
    body.reserve(m_textPart.bytes.size() + m_message.bytes.size() + 512);
    const auto writePart = [&](const HeaderLines &head, const QByteArray &bytes) {
        body.append(delimiter).append("\r\n").append(head.bytes()).append("\r\n\r\n");
        body.append(bytes).append("\r\n\r\n\r\n");
    };
    // This CR LF ends the header block before it, either the message's or the outer first part's.
    body.append("\r\n");
    // The preamble belongs only to an alternative that is the whole message.
    if (!nested)
        body.append("This is a multi-part message in MIME format.\r\n\r\n");
    writePart(textHead, m_textPart.bytes);
    writePart(htmlHead, m_message.bytes);
    // The closing delimiter of the inner boundary; when nested, a blank line parts it from the
    // outer delimiter of the first attachment.
    body.append(delimiter).append("--\r\n");
    if (nested)
        body.append("\r\n");
    return body;
}

bool MailComposer::write(MessageSink &sink, const std::function<void(const QString &)> &status, QString &failure) const
{
    const QList<MailAttachment> &files = attachments();
    // A multipart needs MIME and at least one file, so a uuencoded mail puts its files straight
    // after the text.
    const bool multipart = m_mailing.encodeType == 0 && !files.isEmpty();
    const bool alternative = m_mailing.encodeType == 0 && m_mailing.alternative;
    // One reading of the clock serves the boundary and the Date line.
    const QDateTime now = platform::currentDateTime();
    const QString boundary = multipart || alternative ? boundaryAt(now) : QString();

    if (!sink.write(headerBlock(multipart, alternative, boundary, now)))
        return false;
    // The text goes to the sink as it is held, between its blank lines, without a copy.
    if (alternative ? !sink.write(alternativeBody(boundary, multipart))
                    : !sink.write(QByteArrayLiteral("\r\n\r\n")) || !sink.write(m_message.bytes) ||
                          !sink.write(QByteArrayLiteral("\r\n\r\n\r\n")))
        return false;
    for (const MailAttachment &file : files) {
        status(file.inlined ? QLatin1String("Sende eingebundene Datei: ") + file.name + QLatin1String("...")
                            : QLatin1String("Sende Anlage:  ") + file.name + QLatin1String("..."));
        // A Content-ID is written only for an inlined file in a multipart/related mail.
        // AttachmentPart fills failure when the file cannot be read whole, and leaves it as it was
        // when the sink refused.
        if (!AttachmentPart::write(sink, file, m_mailing.encodeType == 0, file.inlined && m_mailing.related, boundary,
                                   failure))
            return false;
    }
    // The outer closing delimiter follows the last attachment, and only in a multipart.
    if (multipart &&
        !sink.write(SendMailEncoders::mailBytes(QString(QLatin1String("--") + boundary + QLatin1String("--\r\n")))))
        return false;
    // A line holding only a dot ends the DATA command's mail text.
    return sink.write(".\r\n");
}
