/*
 * Turns SenderFacts into one grade and German reasons. judge runs judgeSpf, judgeDmarc and judgeMx
 * in that order, each adding reasons through add, which keeps the largest Grade value seen so far.
 * judgeSpf returns an SpfStanding that judgeDmarc reads, so a failure already reported under SPF
 * is not reported again under DMARC. text() puts a summary sentence ahead of the reasons only when
 * a From domain is set.
 */
#include "sender/SenderVerdict.h"

#include <QLocale>

#include <algorithm>

namespace {

// Daily volume compared with the recipient count when no DMARC record exists.
constexpr int kBulkPerDay = 5000;

QString resultName(SpfResult result)
{
    switch (result) {
    case SpfResult::Pass:
        return QStringLiteral("pass");
    case SpfResult::Fail:
        return QStringLiteral("fail");
    case SpfResult::SoftFail:
        return QStringLiteral("softfail");
    case SpfResult::Neutral:
        return QStringLiteral("neutral");
    case SpfResult::TempError:
        return QStringLiteral("temperror");
    case SpfResult::PermError:
        return QStringLiteral("permerror");
    case SpfResult::None:
        break;
    }
    return QStringLiteral("none");
}

QString decidedBy(const SpfOutcome &outcome)
{
    // An empty path means no term of the record matched.
    if (outcome.path.isEmpty())
        return QStringLiteral("kein Eintrag darin passt");
    return QStringLiteral("entschieden hat „%1“").arg(outcome.path.join(QStringLiteral("“ → „")));
}

bool allPass(const QList<SpfOutcome> &outcomes)
{
    // An empty list does not pass, so without server addresses byAddress is false.
    return !outcomes.isEmpty() && std::all_of(outcomes.begin(), outcomes.end(),
                                              [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
}

const SpfOutcome *firstWith(const QList<SpfOutcome> &outcomes, bool (*test)(const SpfOutcome &))
{
    const auto found = std::find_if(outcomes.begin(), outcomes.end(), test);
    // The pointer refers into the list and is only valid while that list lives.
    return found == outcomes.end() ? nullptr : &*found;
}

bool enforces(const DmarcPolicy &dmarc)
{
    // p=none or pct=0 counts as not enforcing, even with a valid record.
    return dmarc.outcome == DmarcPolicy::Outcome::Found && dmarc.policy != QLatin1String("none") && dmarc.percent > 0;
}

QString dmarcRecordNamed(const DmarcPolicy &dmarc)
{
    return QStringLiteral("„%1“ (unter %2)").arg(dmarc.record, dmarc.recordName);
}

} // namespace

void SenderVerdict::add(Grade grade, const QString &reason)
{
    // The grade never goes down, e.g. Warning followed by Fine stays Warning.
    m_grade = std::max(m_grade, grade);
    m_reasons << reason;
}

SenderVerdict SenderVerdict::unusable(const QString &reason)
{
    SenderVerdict verdict;
    // Has no From domain, so text() shows the reason without a summary.
    verdict.add(Grade::Warning, reason);
    return verdict;
}

QString SenderVerdict::gradeText() const
{
    switch (m_grade) {
    case Grade::Fine:
        return QStringLiteral("in Ordnung");
    case Grade::Warning:
        return QStringLiteral("Warnung");
    case Grade::Rejected:
        break;
    }
    return QStringLiteral("wird abgewiesen");
}

QString SenderVerdict::text() const
{
    QString summary;
    if (!m_fromDomain.isEmpty()) {
        // The outlook wording follows the final grade, once all reasons are in.
        const QString outlook = m_grade == Grade::Fine ? QStringLiteral("werden sie annehmen")
                                : m_grade == Grade::Warning
                                    ? QStringLiteral("könnten sie in den Spam-Ordner legen oder abweisen")
                                    : QStringLiteral("werden sie voraussichtlich abweisen");
        summary = QStringLiteral("Mails von %1 über den Server %2: große Anbieter wie Gmail, Microsoft und GMX %3.\n\n")
                      .arg(m_fromDomain, m_serverHost, outlook);
    }
    return QStringLiteral("Ergebnis: %1\n\n%2%3").arg(gradeText(), summary, m_reasons.join(QStringLiteral("\n\n")));
}

SenderVerdict SenderVerdict::judge(const SenderFacts &facts)
{
    SenderVerdict verdict;
    verdict.m_fromDomain = facts.fromDomain;
    verdict.m_serverHost = facts.serverHost;
    // A server address problem is listed first, before the SPF reasons.
    if (!facts.serverProblem.isEmpty())
        verdict.add(Grade::Warning, facts.serverProblem);
    const SpfStanding spf = verdict.judgeSpf(facts);
    verdict.judgeDmarc(facts, spf);
    verdict.judgeMx(facts);
    return verdict;
}

// SPF: does the From domain name this server, or the networks its provider sends from?
SenderVerdict::SpfStanding SenderVerdict::judgeSpf(const SenderFacts &facts)
{
    const auto isTempError = [](const SpfOutcome &o) { return o.result == SpfResult::TempError; };
    // A TempError in the server domain's own SPF is not looked at here.
    const SpfOutcome *dnsFailure = firstWith(facts.fromSpf, isTempError);
    if (!dnsFailure)
        dnsFailure = firstWith(facts.networkSpf, isTempError);
    SpfStanding standing;
    standing.dnsFailure = dnsFailure != nullptr;
    const bool byAddress = allPass(facts.fromSpf);
    // The networks are consulted only when the addresses alone do not all pass.
    const bool byNetworks = !byAddress && allPass(facts.networkSpf);
    // Holds when the From domain's organisational domain is the server's domain and that domain's
    // SPF passes for at least one server address.
    const bool ownProvider =
        !facts.serverDomain.isEmpty() && facts.fromOrganisation == facts.serverDomain &&
        firstWith(facts.serverSpf, [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
    // A DNS failure makes SPF unaligned even when another check passed.
    const bool aligned = !dnsFailure && (byAddress || byNetworks || ownProvider);
    const SpfOutcome *refusal =
        firstWith(facts.fromSpf, [](const SpfOutcome &o) { return o.result != SpfResult::Pass; });
    if (!refusal)
        refusal = firstWith(facts.networkSpf, [](const SpfOutcome &o) { return o.result != SpfResult::Pass; });

    // At most one of these four reasons is added, and a DNS failure takes precedence.
    if (dnsFailure) {
        add(Grade::Warning, QStringLiteral("Der SPF-Eintrag von %1 ließ sich nicht prüfen: %2")
                                .arg(facts.fromDomain, dnsFailure->problem));
    } else if (byAddress) {
        add(Grade::Fine, QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ den Server %3 (%4); %5.")
                             .arg(facts.fromDomain, facts.fromSpf.first().record, facts.serverHost,
                                  facts.serverAddresses.join(QStringLiteral(", ")), decidedBy(facts.fromSpf.first())));
    } else if (byNetworks) {
        add(Grade::Fine, QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ alle %3 Netze, die %4 "
                                        "in seinem SPF-Eintrag für seine Server nennt; %5.")
                             .arg(facts.fromDomain, facts.networkSpf.first().record)
                             .arg(facts.networkSpf.size())
                             .arg(facts.serverDomain, decidedBy(facts.networkSpf.first())));
    } else if (ownProvider) {
        const SpfOutcome &own =
            *firstWith(facts.serverSpf, [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
        add(Grade::Fine, QStringLiteral("Die Absenderadresse gehört zum Anbieter des Servers %1: der SPF-Eintrag "
                                        "von %2 „%3“ erlaubt den Server (%4), und %5 gehört zu %2. Der Anbieter "
                                        "beglaubigt solche Mails selbst.")
                             .arg(facts.serverHost, facts.serverDomain, own.record, decidedBy(own), facts.fromDomain));
    }

    standing.byOwnAuthority = byAddress || byNetworks;
    standing.ownProvider = ownProvider;
    standing.aligned = aligned;
    // Also returns when nothing refused, e.g. with no addresses and no networks; then SPF adds no
    // reason here.
    if (aligned || dnsFailure || !refusal)
        return standing;

    // Not authorised: what follows depends on what the domain's DMARC record asks for.
    const DmarcPolicy &dmarc = facts.dmarc;
    QString spf;
    // For None and PermError, the outcome's problem text already explains why the check failed.
    if (refusal->result == SpfResult::None || refusal->result == SpfResult::PermError)
        spf = refusal->problem + QStringLiteral(" Damit ist der Server %1 nicht erlaubt.").arg(facts.serverHost);
    else
        spf = QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ den Server %3 nicht: %4 (Ergebnis "
                             "%5).")
                  .arg(facts.fromDomain, refusal->record, facts.serverHost, decidedBy(*refusal),
                       resultName(refusal->result));
    // An enforcing DMARC policy makes any refusal Rejected; without one, an explicit Fail is
    // Rejected and softfail or neutral is a Warning.
    if (enforces(dmarc)) {
        const QString consequence = dmarc.policy == QLatin1String("reject")
                                        ? QStringLiteral("große Anbieter werden diese Mails abweisen.")
                                        : QStringLiteral("große Anbieter werden diese Mails in den Spam-Ordner "
                                                         "legen oder abweisen.");
        add(Grade::Rejected, spf + QStringLiteral(" Ihr DMARC-Eintrag %1 verlangt p=%2: %3")
                                       .arg(dmarcRecordNamed(dmarc), dmarc.policy, consequence));
    } else if (refusal->result == SpfResult::Fail) {
        add(Grade::Rejected, spf + QStringLiteral(" Große Anbieter weisen Mails ab, deren SPF-Prüfung so "
                                                  "ausdrücklich fehlschlägt."));
    } else {
        add(Grade::Warning, spf + QStringLiteral(" Große Anbieter legen solche Mails oft in den "
                                                 "Spam-Ordner oder weisen sie ab."));
    }
    // The network problem is added only on this unaligned path.
    if (!facts.networkProblem.isEmpty())
        add(Grade::Warning, QStringLiteral("Welche Netze %1 für seine Server nennt, ist nicht "
                                           "bekannt: %2")
                                .arg(facts.serverDomain, facts.networkProblem));
    return standing;
}

void SenderVerdict::judgeDmarc(const SenderFacts &facts, const SpfStanding &spf)
{
    const DmarcPolicy &dmarc = facts.dmarc;
    const QLocale german(QLocale::German);
    switch (dmarc.outcome) {
    case DmarcPolicy::Outcome::Found:
        // With SPF aligned, the wording says whether the provider vouches for the mail or the From
        // domain's own SPF passes.
        if (spf.aligned)
            add(Grade::Fine, QStringLiteral("Ihr DMARC-Eintrag %1 verlangt p=%2; die Mails bestehen DMARC, weil "
                                            "%3.")
                                 .arg(dmarcRecordNamed(dmarc), dmarc.policy,
                                      spf.ownProvider && !spf.byOwnAuthority
                                          ? QStringLiteral("der Anbieter sie für seine eigene Domain beglaubigt")
                                          : QStringLiteral("SPF für die Absenderdomain passt")));
        else if (!enforces(dmarc) && !spf.dnsFailure)
            add(Grade::Warning, QStringLiteral("Ihr DMARC-Eintrag %1 verlangt p=%2: die Mails werden deshalb "
                                               "nicht abgewiesen, bestehen DMARC aber nicht.")
                                    .arg(dmarcRecordNamed(dmarc), dmarc.policy));
        break;
    case DmarcPolicy::Outcome::None:
        // Example: 12000 recipients exceed 5000 and give a Warning, while 300 give Fine; the
        // German locale writes 5000 as "5.000".
        add(facts.recipients > kBulkPerDay ? Grade::Warning : Grade::Fine,
            QStringLiteral("Die Domain %1 hat keinen DMARC-Eintrag (gesucht unter %2). Gmail, Yahoo und "
                           "Microsoft verlangen einen, wenn mehr als %3 Mails am Tag kommen; diese Liste hat "
                           "%4 Empfänger.")
                .arg(facts.fromDomain, dmarc.recordName, german.toString(kBulkPerDay),
                     german.toString(facts.recipients)));
        // Set when the public suffix list was unreadable and the parent was not searched.
        if (!dmarc.problem.isEmpty())
            add(Grade::Warning, dmarc.problem);
        break;
    case DmarcPolicy::Outcome::Invalid:
        // Adds the record text and name to the problem, e.g. when two records stand under one
        // name.
        add(Grade::Warning, dmarc.problem + QStringLiteral(" Gelesen: %1").arg(dmarcRecordNamed(dmarc)));
        break;
    case DmarcPolicy::Outcome::Failed:
        add(Grade::Warning,
            QStringLiteral("Der DMARC-Eintrag von %1 ließ sich nicht prüfen: %2").arg(facts.fromDomain, dmarc.problem));
        break;
    }
}

void SenderVerdict::judgeMx(const SenderFacts &facts)
{
    switch (facts.mx.outcome) {
    case modMXQuery::DnsRecords::Outcome::Found:
        add(Grade::Fine, QStringLiteral("Die Domain %1 nimmt Mails über %2 an (MX-Eintrag).")
                             .arg(facts.fromDomain, facts.mx.values.join(QStringLiteral(", "))));
        break;
    case modMXQuery::DnsRecords::Outcome::NoRecord:
        add(Grade::Warning, QStringLiteral("Die Domain %1 hat keinen MX-Eintrag: Antworten und "
                                           "Unzustellbarkeitsmeldungen an die Absenderadresse kommen nicht "
                                           "an, und manche Anbieter weisen solche Absender ab.")
                                .arg(facts.fromDomain));
        break;
    case modMXQuery::DnsRecords::Outcome::NoDomain:
        add(Grade::Rejected, QStringLiteral("Die Domain %1 gibt es im DNS nicht (NXDOMAIN): große Anbieter "
                                            "nehmen von ihr keine Mails an.")
                                 .arg(facts.fromDomain));
        break;
    case modMXQuery::DnsRecords::Outcome::Failed:
        add(Grade::Warning,
            QStringLiteral("Der MX-Eintrag von %1 ließ sich nicht prüfen: %2").arg(facts.fromDomain, facts.mx.failure));
        break;
    }
}
