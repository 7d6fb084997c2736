#include "sender/SenderVerdict.h"

#include <QLocale>

#include <algorithm>

namespace {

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
    if (outcome.path.isEmpty())
        return QStringLiteral("kein Eintrag darin passt");
    return QStringLiteral("entschieden hat „%1“").arg(outcome.path.join(QStringLiteral("“ → „")));
}

bool allPass(const QList<SpfOutcome> &outcomes)
{
    return !outcomes.isEmpty() &&
           std::all_of(outcomes.begin(), outcomes.end(), [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
}

const SpfOutcome *firstWith(const QList<SpfOutcome> &outcomes, bool (*test)(const SpfOutcome &))
{
    const auto found = std::find_if(outcomes.begin(), outcomes.end(), test);
    return found == outcomes.end() ? nullptr : &*found;
}

QString dmarcRecordNamed(const DmarcPolicy &dmarc)
{
    return QStringLiteral("„%1“ (unter %2)").arg(dmarc.record, dmarc.recordName);
}

} // namespace

void SenderVerdict::add(Grade grade, const QString &reason)
{
    m_grade = std::max(m_grade, grade);
    m_reasons << reason;
}

SenderVerdict SenderVerdict::unusable(const QString &reason)
{
    SenderVerdict verdict;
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
    return QStringLiteral("Ergebnis: %1\n\n%2").arg(gradeText(), m_reasons.join(QStringLiteral("\n\n")));
}

SenderVerdict SenderVerdict::judge(const SenderFacts &facts)
{
    SenderVerdict verdict;
    if (!facts.serverProblem.isEmpty())
        verdict.add(Grade::Warning, facts.serverProblem);

    // SPF: does the From domain name this server, or the networks its provider sends from?
    const auto isTempError = [](const SpfOutcome &o) { return o.result == SpfResult::TempError; };
    const SpfOutcome *dnsFailure = firstWith(facts.fromSpf, isTempError);
    if (!dnsFailure)
        dnsFailure = firstWith(facts.networkSpf, isTempError);
    const bool byAddress = allPass(facts.fromSpf);
    const bool byNetworks = !byAddress && allPass(facts.networkSpf);
    const bool ownProvider = !facts.serverDomain.isEmpty() && facts.fromOrganisation == facts.serverDomain &&
                             firstWith(facts.serverSpf, [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
    const bool aligned = !dnsFailure && (byAddress || byNetworks || ownProvider);
    const SpfOutcome *refusal = firstWith(facts.fromSpf, [](const SpfOutcome &o) { return o.result != SpfResult::Pass; });
    if (!refusal)
        refusal = firstWith(facts.networkSpf, [](const SpfOutcome &o) { return o.result != SpfResult::Pass; });

    if (dnsFailure) {
        verdict.add(Grade::Warning, QStringLiteral("Der SPF-Eintrag von %1 ließ sich nicht prüfen: %2")
                                        .arg(facts.fromDomain, dnsFailure->problem));
    } else if (byAddress) {
        verdict.add(Grade::Fine, QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ den Server %3 (%4); %5.")
                                     .arg(facts.fromDomain, facts.fromSpf.first().record, facts.serverHost,
                                          facts.serverAddresses.join(QStringLiteral(", ")),
                                          decidedBy(facts.fromSpf.first())));
    } else if (byNetworks) {
        verdict.add(Grade::Fine, QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ alle %3 Netze, die %4 "
                                                "in seinem SPF-Eintrag für seine Server nennt; %5.")
                                     .arg(facts.fromDomain, facts.networkSpf.first().record)
                                     .arg(facts.networkSpf.size())
                                     .arg(facts.serverDomain, decidedBy(facts.networkSpf.first())));
    } else if (ownProvider) {
        const SpfOutcome &own = *firstWith(facts.serverSpf, [](const SpfOutcome &o) { return o.result == SpfResult::Pass; });
        verdict.add(Grade::Fine, QStringLiteral("Die Absenderadresse gehört zum Anbieter des Servers %1: der SPF-Eintrag "
                                                "von %2 „%3“ erlaubt den Server (%4), und %5 gehört zu %2. Der Anbieter "
                                                "beglaubigt solche Mails selbst.")
                                     .arg(facts.serverHost, facts.serverDomain, own.record, decidedBy(own),
                                          facts.fromDomain));
    }

    const DmarcPolicy &dmarc = facts.dmarc;
    const bool enforcing =
        dmarc.outcome == DmarcPolicy::Outcome::Found && dmarc.policy != QLatin1String("none") && dmarc.percent > 0;
    if (!aligned && !dnsFailure && refusal) {
        QString spf;
        if (refusal->result == SpfResult::None || refusal->result == SpfResult::PermError)
            spf = refusal->problem + QStringLiteral(" Damit ist der Server %1 nicht erlaubt.").arg(facts.serverHost);
        else
            spf = QStringLiteral("Die Domain %1 erlaubt in ihrem SPF-Eintrag „%2“ den Server %3 nicht: %4 (Ergebnis "
                                 "%5).")
                      .arg(facts.fromDomain, refusal->record, facts.serverHost, decidedBy(*refusal),
                           resultName(refusal->result));
        if (enforcing) {
            const QString consequence = dmarc.policy == QLatin1String("reject")
                                            ? QStringLiteral("große Anbieter werden diese Mails abweisen.")
                                            : QStringLiteral("große Anbieter werden diese Mails in den Spam-Ordner "
                                                             "legen oder abweisen.");
            verdict.add(Grade::Rejected, spf + QStringLiteral(" Ihr DMARC-Eintrag %1 verlangt p=%2: %3")
                                                   .arg(dmarcRecordNamed(dmarc), dmarc.policy, consequence));
        } else if (refusal->result == SpfResult::Fail) {
            verdict.add(Grade::Rejected, spf + QStringLiteral(" Große Anbieter weisen Mails ab, deren SPF-Prüfung so "
                                                              "ausdrücklich fehlschlägt."));
        } else {
            verdict.add(Grade::Warning, spf + QStringLiteral(" Große Anbieter legen solche Mails oft in den "
                                                             "Spam-Ordner oder weisen sie ab."));
        }
    }

    const QLocale german(QLocale::German);
    switch (dmarc.outcome) {
    case DmarcPolicy::Outcome::Found:
        if (aligned)
            verdict.add(Grade::Fine, QStringLiteral("Ihr DMARC-Eintrag %1 verlangt p=%2; die Mails bestehen DMARC, weil "
                                                    "%3.")
                                         .arg(dmarcRecordNamed(dmarc), dmarc.policy,
                                              ownProvider && !byAddress && !byNetworks
                                                  ? QStringLiteral("der Anbieter sie für seine eigene Domain beglaubigt")
                                                  : QStringLiteral("SPF für die Absenderdomain passt")));
        else if (!enforcing && !dnsFailure)
            verdict.add(Grade::Warning, QStringLiteral("Ihr DMARC-Eintrag %1 verlangt p=%2: die Mails werden deshalb "
                                                       "nicht abgewiesen, bestehen DMARC aber nicht.")
                                            .arg(dmarcRecordNamed(dmarc), dmarc.policy));
        break;
    case DmarcPolicy::Outcome::None:
        verdict.add(facts.recipients > kBulkPerDay ? Grade::Warning : Grade::Fine,
                    QStringLiteral("Die Domain %1 hat keinen DMARC-Eintrag (gesucht unter %2). Gmail, Yahoo und "
                                   "Microsoft verlangen einen, wenn mehr als %3 Mails am Tag kommen; diese Liste hat "
                                   "%4 Empfänger.")
                        .arg(facts.fromDomain, dmarc.recordName, german.toString(kBulkPerDay),
                             german.toString(facts.recipients)));
        if (!dmarc.problem.isEmpty())
            verdict.add(Grade::Warning, dmarc.problem);
        break;
    case DmarcPolicy::Outcome::Invalid:
        verdict.add(Grade::Warning, dmarc.problem + QStringLiteral(" Gelesen: %1").arg(dmarcRecordNamed(dmarc)));
        break;
    case DmarcPolicy::Outcome::Failed:
        verdict.add(Grade::Warning, QStringLiteral("Der DMARC-Eintrag von %1 ließ sich nicht prüfen: %2")
                                        .arg(facts.fromDomain, dmarc.problem));
        break;
    }

    switch (facts.mx.outcome) {
    case modMXQuery::DnsRecords::Outcome::Found:
        verdict.add(Grade::Fine, QStringLiteral("Die Domain %1 nimmt Mails über %2 an (MX-Eintrag).")
                                     .arg(facts.fromDomain, facts.mx.values.join(QStringLiteral(", "))));
        break;
    case modMXQuery::DnsRecords::Outcome::NoRecord:
        verdict.add(Grade::Warning, QStringLiteral("Die Domain %1 hat keinen MX-Eintrag: Antworten und "
                                                   "Unzustellbarkeitsmeldungen an die Absenderadresse kommen nicht "
                                                   "an, und manche Anbieter weisen solche Absender ab.")
                                        .arg(facts.fromDomain));
        break;
    case modMXQuery::DnsRecords::Outcome::NoDomain:
        verdict.add(Grade::Rejected, QStringLiteral("Die Domain %1 gibt es im DNS nicht (NXDOMAIN): große Anbieter "
                                                    "nehmen von ihr keine Mails an.")
                                         .arg(facts.fromDomain));
        break;
    case modMXQuery::DnsRecords::Outcome::Failed:
        verdict.add(Grade::Warning, QStringLiteral("Der MX-Eintrag von %1 ließ sich nicht prüfen: %2")
                                        .arg(facts.fromDomain, facts.mx.failure));
        break;
    }
    return verdict;
}
