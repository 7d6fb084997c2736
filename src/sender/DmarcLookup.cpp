/*
 * Finds the DMARC policy of a From domain through the shared DnsAnswers cache. readAt reads the
 * TXT records at one _dmarc name and classifies them. policyOf asks the domain's own name first,
 * then its organisational domain, and otherwise builds a None result naming where it looked. A DNS
 * failure or an invalid record at the own name ends the search there; only a name without any
 * DMARC record leads on to the parent.
 */
#include "sender/DmarcLookup.h"

#include "platform/DomainNames.h"
#include "sender/DnsAnswers.h"

#include <QRegularExpression>
#include <QStringList>

namespace DmarcLookup {

namespace {

bool isDmarc(const QString &txt)
{
    // Only a record starting with v=DMARC1 followed by ';' or the end counts. Spaces around '='
    // are allowed, but case is not ignored: "v=DMARC1; p=none" matches, while "v=DMARC10" and "
    // v=DMARC1" with a leading space do not.
    static const QRegularExpression version(QStringLiteral("^v\\s*=\\s*DMARC1\\s*(;|$)"));
    return version.match(txt).hasMatch();
}

QString tagValue(const QString &record, const QString &tag)
{
    for (const QString &part : record.split(QLatin1Char(';'))) {
        const QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
        // Tag names compare case-insensitively, and the first matching part wins; its value is
        // everything after the first '=', trimmed, so "p = reject " gives "reject".
        if (name.compare(tag, Qt::CaseInsensitive) == 0 && part.contains(QLatin1Char('=')))
            return part.section(QLatin1Char('='), 1).trimmed();
    }
    return {};
}

// Reads the record at `name`; nothing when there is none there.
std::optional<DmarcPolicy> readAt(const QString &name, bool forSubdomain, DnsAnswers &dns)
{
    const modMXQuery::DnsRecords &txt = dns.records(name, modMXQuery::RecordType::Txt);
    DmarcPolicy policy;
    policy.recordName = name;
    // A failed lookup returns a policy rather than nothing, so policyOf stops here and does not
    // fall back to the parent.
    if (txt.failed()) {
        policy.outcome = DmarcPolicy::Outcome::Failed;
        policy.problem = txt.failure;
        return policy;
    }
    QStringList records;
    for (const QString &value : txt.values) {
        if (isDmarc(value))
            records << value;
    }
    // Non-DMARC TXT records, such as SPF, are ignored; if none is left, the name has no record.
    if (records.isEmpty())
        return std::nullopt;
    // All records are joined with " | " so that conflicting ones can be shown together.
    policy.record = records.join(QStringLiteral(" | "));
    if (records.size() > 1) {
        policy.outcome = DmarcPolicy::Outcome::Invalid;
        policy.problem = QStringLiteral("Unter %1 stehen %2 DMARC-Einträge statt einem; Empfänger beachten dann "
                                        "keinen davon.")
                             .arg(name)
                             .arg(records.size());
        return policy;
    }
    static const QStringList kPolicies{QStringLiteral("none"), QStringLiteral("quarantine"), QStringLiteral("reject")};
    const QString p = tagValue(policy.record, QStringLiteral("p")).toLower();
    const QString sp = tagValue(policy.record, QStringLiteral("sp")).toLower();
    if (!kPolicies.contains(p)) {
        policy.outcome = DmarcPolicy::Outcome::Invalid;
        policy.problem = QStringLiteral("Der DMARC-Eintrag unter %1 nennt keine gültige Richtlinie p= "
                                        "(none, quarantine oder reject).")
                             .arg(name);
        return policy;
    }
    policy.outcome = DmarcPolicy::Outcome::Found;
    // sp= applies only when read at the organisational domain and valid. For example, p=reject
    // with sp=none gives "none" for a subdomain but "reject" for the domain itself.
    policy.policy = forSubdomain && kPolicies.contains(sp) ? sp : p;
    bool numeric = false;
    const int percent = tagValue(policy.record, QStringLiteral("pct")).toInt(&numeric);
    // A missing, non-numeric or out-of-range pct gives 100, e.g. pct=150 becomes 100, while pct=20
    // stays 20.
    policy.percent = numeric && percent >= 0 && percent <= 100 ? percent : 100;
    return policy;
}

} // namespace

DmarcPolicy policyOf(const QString &domain, DnsAnswers &dns)
{
    const QString lower = domain.toLower();
    if (std::optional<DmarcPolicy> own = readAt(QStringLiteral("_dmarc.") + lower, false, dns))
        return *own;
    const QString organisational = platform::organisationalDomain(lower);
    // The parent is asked only when it differs from the domain; an empty organisational domain
    // means the public suffix list was unreadable.
    if (!organisational.isEmpty() && organisational != lower) {
        if (std::optional<DmarcPolicy> parent = readAt(QStringLiteral("_dmarc.") + organisational, true, dns))
            return *parent;
    }
    // The outcome stays at its default, None.
    DmarcPolicy none;
    none.recordName = QStringLiteral("_dmarc.") + lower;
    if (organisational.isEmpty())
        none.problem = QStringLiteral("Die Liste der öffentlichen Domain-Endungen (Paket publicsuffix) ist nicht "
                                      "lesbar; ein DMARC-Eintrag der übergeordneten Domain wurde nicht gesucht.");
    else if (organisational != lower)
        none.recordName += QStringLiteral(" und _dmarc.") + organisational;
    return none;
}

} // namespace DmarcLookup
