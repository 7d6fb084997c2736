/*
 * Classifies one raw mailbox message as a delivery report, an automatic answer or unrelated mail,
 * and fills a DeliveryReport from it. `collectParts` first walks the MIME tree once, without
 * entering the returned mail, and notes the status parts, the returned mail or its headers, and
 * the first plain text. The returned mail's identity and the reported recipients are then read
 * from those parts. The classification rules run in a fixed order: each later rule applies only
 * while the earlier ones have left the report Unrelated or without recipients. Damage notes from
 * every step are gathered and joined into `damage` at the end.
 */
#include "bounce/DeliveryReportReader.h"

#include "bounce/MimeParsing.h"

#include "bounce/BounceClassification.h"
#include "bounce/DeliveryStatusFields.h"
#include "bounce/PlainBounceText.h"
#include "bounce/RunHeader.h"

#include <QTimeZone>

namespace {

// The parts of a report, found without entering the returned mail.
struct ReportParts {
    // These flags are OR-ed over every multipart/report in the tree. A report-type of
    // "delivery-status" or "global-delivery-status" sets the first, and "disposition-notification"
    // sets the second.
    bool declaresDeliveryReport = false;
    bool declaresReadReceipt = false;
    QList<GMimeObject *> statusParts;
    GMimeMessage *returnedMessage = nullptr;
    GMimeObject *returnedHeaders = nullptr;
    GMimeObject *firstText = nullptr;
};

// Depth-first over multiparts. A message part is a leaf here, so headers, text or status parts
// inside the returned mail are never collected. For the returned mail, its headers part and the
// plain text, only the first one met in tree order is kept; status parts are all kept, in order.
void collectParts(GMimeObject *object, ReportParts &parts)
{
    if (!object)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        if (mime::isType(object, "multipart", "report")) {
            const QByteArray reportType =
                QByteArray(g_mime_object_get_content_type_parameter(object, "report-type")).toLower();
            parts.declaresDeliveryReport |= reportType == "delivery-status" || reportType == "global-delivery-status";
            parts.declaresReadReceipt |= reportType == "disposition-notification";
        }
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int index = 0; index < g_mime_multipart_get_count(multipart); ++index)
            collectParts(g_mime_multipart_get_part(multipart, index), parts);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        if (!parts.returnedMessage)
            parts.returnedMessage = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    } else if (mime::isType(object, "message", "delivery-status") ||
               mime::isType(object, "message", "global-delivery-status")) {
        parts.statusParts << object;
    } else if (mime::isType(object, "text", "rfc822-headers") || mime::isType(object, "message", "global-headers")) {
        if (!parts.returnedHeaders)
            parts.returnedHeaders = object;
    } else if (mime::isType(object, "text", "plain")) {
        if (!parts.firstText)
            parts.firstText = object;
    }
}

QByteArray bareMessageId(const QByteArray &value)
{
    const qsizetype open = value.indexOf('<');
    const qsizetype close = value.indexOf('>', open + 1);
    return (open >= 0 && close > open ? value.mid(open + 1, close - open - 1) : value).trimmed();
}

// Fills what the returned mail tells about itself from the first place that has it: the
// whole returned mail, its returned headers, or a copy in the report's text.
void readReturnedIdentity(const ReportParts &parts, const PlainBounceText &text, DeliveryReport &report,
                          QStringList &damage)
{
    // A field is written only while it is still empty, so each field keeps the first source that
    // has it. For example, a returned mail with a Message-ID but no run header gets its run header
    // from the headers part or from the text copy.
    const auto fill = [&report](const QByteArray &messageId, const QByteArray &runHeader) {
        if (report.returnedMessageId.isEmpty())
            report.returnedMessageId = bareMessageId(messageId);
        if (report.runHeader.isEmpty())
            report.runHeader = runHeader;
    };
    const auto complete = [&report] { return !report.returnedMessageId.isEmpty() && !report.runHeader.isEmpty(); };
    if (parts.returnedMessage) {
        GMimeObject *returned = GMIME_OBJECT(parts.returnedMessage);
        fill(mime::header(returned, "Message-ID"), mime::header(returned, RunHeader::name));
    }
    if (!complete() && parts.returnedHeaders) {
        // The rfc822-headers body is parsed as a message of its own. The `headers` object owns
        // that message and keeps it alive while its headers are read.
        const mime::ParsedMessage headers = mime::parse(mime::decodedContent(parts.returnedHeaders));
        if (headers.message) {
            GMimeObject *returned = GMIME_OBJECT(headers.message.get());
            fill(mime::header(returned, "Message-ID"), mime::header(returned, RunHeader::name));
        } else {
            damage << QStringLiteral("Die zurückgesandten Kopfzeilen sind nicht lesbar.");
        }
    }
    if (!complete())
        fill(text.returnedHeader("Message-ID"), text.returnedHeader(RunHeader::name));
}

// A failure described in words: `reason` explains this recipient, else the whole text does.
ReportedRecipient recipientFromText(const QString &address, const QString &action, const PlainBounceText &text)
{
    // A blank address skips the per-address search. An address whose naming line has no
    // explanation lines below it also yields an empty reason. In both cases the status and class
    // come from the whole explanation and the diagnostic is the shortened summary. If classify
    // gives no class, the recipient counts as Soft.
    const QString reason = address.isEmpty() ? QString() : text.reasonFor(address);
    const QString basis = reason.isEmpty() ? text.explanation().toString() : reason;
    ReportedRecipient recipient;
    recipient.address = address;
    recipient.action = action;
    recipient.status = bounce::enhancedStatusCode(basis);
    recipient.diagnostic = reason.isEmpty() ? text.summary() : reason.simplified();
    recipient.bounceClass =
        bounce::classify(action, bounce::impliedStatusCode(basis, text.saysPermanent())).value_or(BounceClass::Soft);
    return recipient;
}

QStringList failedRecipientsHeader(GMimeObject *message)
{
    QStringList addresses;
    for (const QByteArray &value : mime::headers(message, "X-Failed-Recipients")) {
        for (const QByteArray &item : value.split(',')) {
            QString address = QString::fromUtf8(item).trimmed();
            if (address.startsWith(QLatin1Char('<')) && address.endsWith(QLatin1Char('>')))
                address = address.sliced(1, address.size() - 2).trimmed();
            if (!address.isEmpty())
                addresses << address;
        }
    }
    return addresses;
}

// The names under which mail systems send their reports.
bool fromMailSystem(GMimeMessage *message)
{
    InternetAddressList *from = g_mime_message_get_from(message);
    if (!from || internet_address_list_length(from) < 1)
        return false;
    // Only the first From entry is looked at; a group entry there means the answer is false.
    InternetAddress *sender = internet_address_list_get_address(from, 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(sender))
        return false;
    const QString address = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(sender)));
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const QString localPart = (at < 0 ? address : address.first(at)).toLower();
    return localPart == u"mailer-daemon" || localPart == u"postmaster";
}

bool hasEmptyReturnPath(GMimeObject *message)
{
    // Spaces are removed before comparing, so "< >" also counts as empty.
    return mime::header(message, "Return-Path").replace(' ', "") == "<>";
}

bool markedAutomatic(GMimeObject *message)
{
    const QByteArray autoSubmitted = mime::header(message, "Auto-Submitted").toLower();
    // Only the keyword before any ';' or comment counts. "auto-replied (vacation)" gives
    // "auto-replied", which marks the mail; "no" or a missing header does not.
    const QByteArray keyword = autoSubmitted.split(';').first().split('(').first().trimmed();
    return (!keyword.isEmpty() && keyword != "no") || !mime::header(message, "X-Autoreply").isEmpty() ||
           !mime::header(message, "X-Autorespond").isEmpty() ||
           mime::header(message, "Precedence").toLower() == "auto_reply";
}

QDateTime dateOf(GMimeMessage *message)
{
    GDateTime *date = g_mime_message_get_date(message);
    if (!date)
        return {};
    // GLib gives the offset in microseconds. For example, +02:00 is 7 200 000 000 µs, which
    // becomes 7200 s for QTimeZone.
    const int offsetSeconds = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), QTimeZone(offsetSeconds));
}

void readStatusParts(const ReportParts &parts, DeliveryReport &report, QStringList &damage)
{
    int groups = 0;
    for (GMimeObject *part : parts.statusParts) {
        const DeliveryStatusFields fields = DeliveryStatusFields::parse(mime::decodedContent(part));
        report.recipients += fields.failures;
        groups += fields.recipientGroups;
    }
    // A report that declares delivery-status but carries no such part gets the first note. A
    // status part with only per-message fields, or no fields at all, gets the second. A part whose
    // recipients were all left out as delivered counts as having groups, so it gets neither note.
    if (parts.statusParts.isEmpty())
        damage << QStringLiteral("Der Zustellbericht enthält keinen Zustellstatus.");
    else if (groups == 0)
        damage << QStringLiteral("Der Zustellstatus nennt keinen Empfänger.");
}

} // namespace

DeliveryReport readDeliveryReport(const QByteArray &rawMessage)
{
    DeliveryReport report;
    mime::ParsedMessage parsed = mime::parse(rawMessage);
    if (!parsed.message) {
        report.damage = QStringLiteral("Die Nachricht ist nicht lesbar: ihre Kopfzeilen fehlen oder sind beschädigt.");
        return report;
    }
    // Parser notes come first, so the joined damage reads structure problems before content
    // problems.
    QStringList damage = parsed.damage;
    GMimeMessage *message = parsed.message.get();
    GMimeObject *top = GMIME_OBJECT(message);
    report.messageId = bareMessageId(mime::header(top, "Message-ID"));
    report.date = dateOf(message);

    ReportParts parts;
    collectParts(g_mime_message_get_mime_part(message), parts);
    const PlainBounceText text(parts.firstText ? mime::text(parts.firstText) : QString());
    readReturnedIdentity(parts, text, report, damage);

    const QStringList failedRecipients = failedRecipientsHeader(top);
    const bool automatic = markedAutomatic(top);
    // A declared report or any status part makes this a Report, even when no failed recipient is
    // found in it.
    if (parts.declaresDeliveryReport || !parts.statusParts.isEmpty()) {
        report.kind = DeliveryReport::Kind::Report;
        readStatusParts(parts, report, damage);
    }
    // X-Failed-Recipients is used only when the status parts gave no failure. Each address listed
    // there becomes a "failed" recipient described from the plain text.
    if (!failedRecipients.isEmpty() && report.recipients.isEmpty()) {
        report.kind = DeliveryReport::Kind::Report;
        for (const QString &address : failedRecipients)
            report.recipients << recipientFromText(address, QStringLiteral("failed"), text);
    }
    // A plain report without status fields or X-Failed-Recipients is taken only when the returned
    // copy carries the run header. It gets one recipient with no address. An empty return path
    // counts only on a mail not marked automatic.
    if (report.kind == DeliveryReport::Kind::Unrelated && !report.runHeader.isEmpty() &&
        (fromMailSystem(message) || (hasEmptyReturnPath(top) && !automatic))) {
        report.kind = DeliveryReport::Kind::Report;
        report.recipients << recipientFromText({}, {}, text);
    }
    // An automatic mark or a read receipt only makes an AutoReply when no rule above has taken the
    // mail as a report.
    if (report.kind == DeliveryReport::Kind::Unrelated && (automatic || parts.declaresReadReceipt))
        report.kind = DeliveryReport::Kind::AutoReply;
    report.damage = damage.join(QLatin1Char(' '));
    return report;
}
