/*
 * Ties delivery reports back to the mails of one sending run. The constructor indexes the run's
 * mails by Message-ID, by position and by normalised address; match() narrows a report to a scope
 * with scopeOf() and then places each reported recipient inside it with matchRecipient(). A scope
 * holds a refusal text, a list of candidate mail indices, or the whole run, and each BounceMatch
 * ends with a position or a reason. addressKey() makes addresses comparable across angle brackets
 * and the spelling of domains.
 */
#include "bounce/BounceMatcher.h"

#include "bounce/RunHeader.h"

#include <QUrl>

QString addressKey(const QString &address)
{
    QString trimmed = address.trimmed();
    if (trimmed.startsWith(QLatin1Char('<')) && trimmed.endsWith(QLatin1Char('>')))
        trimmed = trimmed.sliced(1, trimmed.size() - 2);
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    // Without "@" the trimmed text is the key as it stands, case included.
    if (at < 0)
        return trimmed;
    const QString domain = trimmed.sliced(at + 1);
    const QByteArray ascii = QUrl::toAce(domain);
    // Only the domain is lowered, in its ACE form when toAce gives one; the local part keeps its
    // case. An empty toAce result falls back to the domain as written, lowered.
    return trimmed.first(at + 1) + (ascii.isEmpty() ? domain.toLower() : QString::fromLatin1(ascii).toLower());
}

BounceMatcher::BounceMatcher(QByteArray runId, QList<SentMail> mails)
    : m_runId(std::move(runId)), m_mails(std::move(mails))
{
    for (qsizetype index = 0; index < m_mails.size(); ++index) {
        const SentMail &mail = m_mails[index];
        // Several mails may share one Message-ID, so each ID maps to a list of indices.
        if (!mail.messageId.isEmpty())
            m_byMessageId[mail.messageId] << index;
        m_byPosition.insert(mail.position, index);
        // m_addressKeys stays parallel to m_mails by index; mailWithAddress() reads it instead of
        // normalising each candidate again.
        const QString &key = m_addressKeys.emplace_back(addressKey(mail.address));
        const auto known = m_byAddress.constFind(key);
        // For an address sent more than once the mail with the lowest position wins, whatever
        // order the mails come in.
        if (known == m_byAddress.cend() || m_mails[*known].position > mail.position)
            m_byAddress.insert(key, index);
    }
}

BounceMatcher::Scope BounceMatcher::scopeOf(const DeliveryReport &report) const
{
    Scope scope;
    if (!report.returnedMessageId.isEmpty()) {
        const auto mails = m_byMessageId.constFind(report.returnedMessageId);
        if (mails != m_byMessageId.cend()) {
            scope.mails = *mails;
            return scope;
        }
        // An unknown Message-ID with no run header is refused; with a header the header decides.
        if (report.runHeader.isEmpty()) {
            scope.refusal = QStringLiteral("Die zurückgekommene Mail <%1> stammt nicht aus diesem Versandlauf.")
                                .arg(QString::fromUtf8(report.returnedMessageId));
            return scope;
        }
        // A gateway may have given the mail a new Message-ID: the run's header still holds.
    }
    if (!report.runHeader.isEmpty()) {
        const std::optional<RunHeader> header = RunHeader::parse(report.runHeader);
        if (!header) {
            scope.refusal = QStringLiteral("Die Kennung „%1: %2“ ist nicht lesbar.")
                                .arg(QLatin1String(RunHeader::name), QString::fromUtf8(report.runHeader));
        } else if (header->runId != m_runId) {
            scope.refusal = QStringLiteral("Der Bericht gehört zu einem anderen Versandlauf (%1).")
                                .arg(QString::fromUtf8(header->runId));
        } else {
            // A batch has no more members than the run has mails, whatever count a report claims.
            const qint64 end = header->position + qMin<qint64>(header->count, m_mails.size());
            for (qint64 position = header->position; position < end; ++position) {
                const auto mail = m_byPosition.constFind(int(position));
                if (mail != m_byPosition.cend())
                    scope.mails << *mail;
            }
            if (scope.mails.isEmpty())
                scope.refusal =
                    QStringLiteral("Der Bericht nennt Position %1, die dieser Versandlauf nicht verschickt hat.")
                        .arg(header->position);
        }
        return scope;
    }
    // Neither a known Message-ID nor a run header: recipients are looked up by address across the
    // whole run.
    scope.wholeRun = true;
    return scope;
}

qsizetype BounceMatcher::mailWithAddress(const QList<qsizetype> &candidates, const QString &address) const
{
    // An empty address never matches, so an absent field cannot pick the first candidate with an
    // empty key.
    if (address.isEmpty())
        return -1;
    const QString key = addressKey(address);
    for (const qsizetype index : candidates) {
        if (m_addressKeys[index] == key)
            return index;
    }
    return -1;
}

BounceMatch BounceMatcher::matchRecipient(const Scope &scope, const ReportedRecipient &recipient) const
{
    BounceMatch match;
    if (!scope.refusal.isEmpty()) {
        match.reason = scope.refusal;
        return match;
    }
    const QString named = recipient.address.isEmpty() ? recipient.originalAddress : recipient.address;
    if (scope.wholeRun) {
        // The final address is tried before the original one; the first that keys to a mail of the
        // run decides.
        for (const QString &address : {recipient.address, recipient.originalAddress}) {
            const auto mail = address.isEmpty() ? m_byAddress.cend() : m_byAddress.constFind(addressKey(address));
            if (mail != m_byAddress.cend()) {
                match.position = m_mails[*mail].position;
                return match;
            }
        }
        match.reason = named.isEmpty()
                           ? QStringLiteral("Der Bericht nennt weder die zurückgekommene Mail noch einen Empfänger.")
                           : QStringLiteral("Kein Empfänger dieses Versandlaufs hat die Adresse %1.").arg(named);
        return match;
    }
    qsizetype mail = mailWithAddress(scope.mails, recipient.address);
    if (mail < 0)
        mail = mailWithAddress(scope.mails, recipient.originalAddress);
    // A single mail is named by its identity even when forwarding changed the address.
    if (mail < 0 && scope.mails.size() == 1)
        mail = scope.mails.first();
    if (mail < 0) {
        match.reason =
            named.isEmpty()
                ? QStringLiteral("Der Bericht nennt nicht, welcher Empfänger des Blindkopie-Versands gemeint ist.")
                : QStringLiteral("%1 ist kein Empfänger des zurückgekommenen Blindkopie-Versands.").arg(named);
        return match;
    }
    match.position = m_mails[mail].position;
    return match;
}

QList<BounceMatch> BounceMatcher::match(const DeliveryReport &report) const
{
    // Reports of any other kind give no matches at all, not even a reason.
    if (report.kind != DeliveryReport::Kind::Report)
        return {};
    const Scope scope = scopeOf(report);
    // A report without recipients still yields one entry, so the caller always has a reason to
    // show.
    if (report.recipients.isEmpty()) {
        BounceMatch none;
        none.reason = scope.refusal.isEmpty() ? QStringLiteral("Der Bericht nennt keinen gescheiterten Empfänger.")
                                              : scope.refusal;
        return {none};
    }
    QList<BounceMatch> matches;
    for (qsizetype index = 0; index < report.recipients.size(); ++index) {
        BounceMatch match = matchRecipient(scope, report.recipients[index]);
        // recipientIndex ties each match back to its entry in report.recipients.
        match.recipientIndex = int(index);
        matches << match;
    }
    return matches;
}
