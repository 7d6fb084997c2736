#include "run/BounceCollection.h"

#include "bounce/BounceMatcher.h"
#include "bounce/DeliveryReportReader.h"
#include "mail/MailComposer.h"
#include "mailbox/Mailbox.h"
#include "platform/WorkerThread.h"
#include "run/MailIdentity.h"

namespace BounceCollection {

namespace {

// A report is known again by its Message-ID; one without has only the mailbox's key.
QByteArray reportKey(const DeliveryReport &report, const QByteArray &mailboxKey)
{
    return report.messageId.isEmpty() ? QByteArrayLiteral("mailbox:") + mailboxKey : report.messageId;
}

struct MailboxRead {
    QList<QByteArray> reportKeys; // the mailbox's keys of all reports, to move them
    QList<QPair<QByteArray, DeliveryReport>> newReports;
    int messages = 0;
    int autoReplies = 0;
    QString error;
};

MailboxRead readMailbox(Mailbox &mailbox, const QSet<QByteArray> &known)
{
    MailboxRead read;
    if (!mailbox.open()) {
        read.error = mailbox.errorText();
        return read;
    }
    const QList<QByteArray> keys = mailbox.messageKeys();
    if (!mailbox.errorText().isEmpty()) {
        read.error = mailbox.errorText();
        return read;
    }
    read.messages = int(keys.size());
    for (const QByteArray &key : keys) {
        QByteArray message;
        if (!mailbox.fetch(key, message)) {
            read.error = mailbox.errorText();
            return read;
        }
        DeliveryReport report = readDeliveryReport(message);
        if (report.kind == DeliveryReport::Kind::AutoReply)
            ++read.autoReplies;
        if (report.kind != DeliveryReport::Kind::Report)
            continue;
        read.reportKeys << key;
        if (!known.contains(reportKey(report, key)))
            read.newReports.append({key, std::move(report)});
    }
    return read;
}

QString summaryOf(const DeliveryReport &report)
{
    QStringList named;
    for (const ReportedRecipient &recipient : report.recipients)
        named << (recipient.address + QLatin1Char(' ') + recipient.status).trimmed();
    QString summary = named.isEmpty() ? QStringLiteral("ohne Empfänger") : named.join(QStringLiteral(", "));
    if (!report.damage.isEmpty())
        summary += QStringLiteral(" (") + report.damage + QLatin1Char(')');
    return summary;
}

} // namespace

std::optional<Summary> collect(Mailbox &mailbox, DeliveryJournal &journal, QString &error)
{
    const std::optional<QSet<QByteArray>> known = journal.knownReports();
    const DeliveryJournal::Contents contents = journal.read();
    if (!known || !contents.whole) {
        error = QStringLiteral("Das Versandjournal lässt sich nicht lesen: ") + journal.errorText();
        return std::nullopt;
    }
    MailboxRead read;
    platform::runInWorker([&] { read = readMailbox(mailbox, *known); });
    if (!read.error.isEmpty()) {
        error = read.error;
        return std::nullopt;
    }

    const QByteArray runId = journal.runId();
    const RunDescription description = journal.description();
    const QByteArray domain = MailComposer::messageIdDomain(description.from);
    // A blind-copy batch's Message-ID is its first member's: its members are found by the
    // run header's range and the reported address, not by the Message-ID.
    const bool blindCopies = description.bccBatch > 0;
    QList<SentMail> sent;
    sent.reserve(contents.entries.size());
    for (const DeliveryJournal::Entry &entry : contents.entries) {
        const QByteArray id =
            blindCopies ? QByteArray() : MailIdentity::messageId(runId, entry.position, domain).mid(1).chopped(1);
        sent.append({entry.position, entry.address, id});
    }
    const BounceMatcher matcher(runId, sent);

    Summary summary;
    summary.messages = read.messages;
    summary.reports = int(read.reportKeys.size());
    summary.newReports = int(read.newReports.size());
    summary.autoReplies = read.autoReplies;
    QList<DeliveryJournal::ReadReport> recorded;
    for (const auto &[key, report] : std::as_const(read.newReports)) {
        DeliveryJournal::ReadReport line;
        line.key = reportKey(report, key);
        line.at = report.date;
        line.summary = summaryOf(report);
        QStringList unmatched;
        for (const BounceMatch &match : matcher.match(report)) {
            if (!match.matched()) {
                unmatched << match.reason;
                continue;
            }
            const ReportedRecipient &r = report.recipients[match.recipientIndex];
            line.bounces.append({match.position, contents.entries[match.position].address, report.date, r.bounceClass,
                                 r.status, r.diagnostic});
        }
        unmatched.removeDuplicates();
        line.unmatched = unmatched.join(QStringLiteral("; "));
        summary.bounces += int(line.bounces.size());
        summary.unmatched += line.unmatched.isEmpty() ? 0 : 1;
        recorded.append(line);
    }
    if (!journal.recordReports(recorded)) {
        error =
            QStringLiteral("Die Unzustellbaren lassen sich nicht im Versandjournal festhalten: ") + journal.errorText();
        return std::nullopt;
    }
    // Moved only once their content is kept: a failed move leaves them where they were.
    if (mailbox.hasFolders() && !read.reportKeys.isEmpty()) {
        bool moved = false;
        platform::runInWorker([&] { moved = mailbox.moveTo(read.reportKeys, kReportFolder); });
        if (!moved) {
            error = mailbox.errorText();
            return std::nullopt;
        }
    }
    return summary;
}

} // namespace BounceCollection
