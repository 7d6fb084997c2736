/*
 * Decides whether one client address may send for a domain under its SPF, and separately gathers
 * the networks a domain's SPF openly permits. check() creates one Run holding the address, the
 * sender and two counters, and passes it through every nested checkHost call, so includes and
 * redirects all draw on one budget of 10 DNS-asking terms and 2 empty answers. checkHost reads the
 * domain's single record through recordOf, parses it and tries its terms in order through matches
 * and matchesAddresses, falling back to the redirect when none matches. Every DNS answer comes
 * from the DnsAnswers held by reference. publishedNetworks keeps its own counter and never touches
 * a Run.
 */
#include "sender/SpfEvaluation.h"

#include "sender/DnsAnswers.h"
#include "sender/SpfMacro.h"
#include "sender/SpfRecord.h"

using modMXQuery::DnsRecords;
using modMXQuery::RecordType;

namespace {
// Limits for one whole run: terms that ask the DNS plus each redirect, names that answer with
// nothing, and exchanges one mx term may name.
constexpr int kMaxLookups = 10;
constexpr int kMaxVoidLookups = 2;
constexpr int kMaxExchanges = 10;

// Any qualifier other than '-', '~' or '?', '+' among them, yields Pass.
SpfResult resultOf(QChar qualifier)
{
    switch (qualifier.unicode()) {
    case '-':
        return SpfResult::Fail;
    case '~':
        return SpfResult::SoftFail;
    case '?':
        return SpfResult::Neutral;
    default:
        return SpfResult::Pass;
    }
}

QString tooManyLookups(const QString &domain)
{
    return QStringLiteral("Der SPF-Eintrag von %1 braucht mehr als %2 DNS-Abfragen (include, a, mx, ptr, exists, "
                          "redirect); Empfänger werten ihn als fehlerhaft (permerror).")
        .arg(domain)
        .arg(kMaxLookups);
}
} // namespace

// Shared by every level of one check; a term deep inside an include spends the same lookup and
// void budget as the top record.
struct SpfEvaluation::Run {
    QHostAddress address;
    QString sender;
    int lookups = 0;
    int voidLookups = 0;

    // Only the domain changes as the recursion descends, so %{d} always names the record being
    // read while sender and address stay fixed.
    SpfMacro::Context context(const QString &domain) const { return {sender, domain, address}; }
};

SpfOutcome SpfEvaluation::check(const QHostAddress &address, const QString &domain, const QString &sender)
{
    Run run{address, sender};
    return checkHost(run, domain);
}

// A failed TXT query gives temperror with the DNS failure text. Exactly one value that isSpf
// accepts is returned; none gives none, worded differently for a domain that does not exist; two
// or more give permerror, e.g. "v=spf1 -all" and "v=spf1 +all" together read "hat 2 SPF-Einträge".
std::optional<QString> SpfEvaluation::recordOf(const QString &domain, SpfOutcome &outcome)
{
    const DnsRecords &txt = m_dns.records(domain, RecordType::Txt);
    if (txt.failed()) {
        outcome.result = SpfResult::TempError;
        outcome.problem = txt.failure;
        return std::nullopt;
    }
    QStringList spf;
    for (const QString &value : txt.values) {
        if (SpfRecord::isSpf(value))
            spf << value;
    }
    if (spf.size() == 1)
        return spf.first();
    outcome.result = spf.isEmpty() ? SpfResult::None : SpfResult::PermError;
    outcome.problem = spf.isEmpty() ? (txt.outcome == DnsRecords::Outcome::NoDomain
                                           ? QStringLiteral("Die Domain %1 gibt es im DNS nicht.").arg(domain)
                                           : QStringLiteral("Die Domain %1 hat keinen SPF-Eintrag.").arg(domain))
                                    : QStringLiteral("Die Domain %1 hat %2 SPF-Einträge statt einem; Empfänger werten "
                                                     "das als Fehler (permerror).")
                                          .arg(domain)
                                          .arg(spf.size());
    return std::nullopt;
}

SpfOutcome SpfEvaluation::checkHost(Run &run, const QString &domain)
{
    SpfOutcome outcome;
    outcome.domain = domain;
    const std::optional<QString> text = recordOf(domain, outcome);
    if (!text)
        return outcome;
    outcome.record = *text;
    const SpfRecord record = SpfRecord::parse(*text);
    if (!record.error().isEmpty()) {
        outcome.result = SpfResult::PermError;
        outcome.problem =
            QStringLiteral("Der SPF-Eintrag von %1 ist fehlerhaft: %2 (permerror).").arg(domain, record.error());
        return outcome;
    }
    for (const SpfTerm &term : record.terms()) {
        // The term is counted before it is tried, so the eleventh DNS-asking term ends the check
        // with permerror even if it would have matched.
        if (term.queriesDns() && ++run.lookups > kMaxLookups) {
            outcome.result = SpfResult::PermError;
            outcome.problem = tooManyLookups(outcome.domain);
            return outcome;
        }
        const Match match = matches(run, term, domain, outcome);
        // matches has already written the result, problem and path into outcome.
        if (match == Match::Error)
            return outcome;
        if (match == Match::Yes) {
            outcome.result = resultOf(term.qualifier);
            outcome.path.prepend(domain + QStringLiteral(": ") + term.text);
            return outcome;
        }
    }
    // Running off the end of a record without redirect gives neutral with an empty path.
    if (record.redirect().isEmpty()) {
        outcome.result = SpfResult::Neutral;
        return outcome;
    }
    if (++run.lookups > kMaxLookups) {
        outcome.result = SpfResult::PermError;
        outcome.problem = tooManyLookups(domain);
        return outcome;
    }
    // The redirect target is expanded with this domain as %{d}, and the inner check continues the
    // same Run.
    const QString target = SpfMacro::expand(record.redirect(), run.context(domain));
    const SpfOutcome redirected = checkHost(run, target);
    // Only none is changed, into permerror; every other result and its problem pass through, and
    // the path begins with the redirect hop.
    outcome.result = redirected.result == SpfResult::None ? SpfResult::PermError : redirected.result;
    outcome.problem = redirected.result == SpfResult::None
                          ? QStringLiteral("Der SPF-Eintrag von %1 verweist mit redirect auf %2, doch dort steht "
                                           "kein SPF-Eintrag (permerror).")
                                .arg(domain, target)
                          : redirected.problem;
    outcome.path = QStringList{domain + QStringLiteral(": redirect=") + target} + redirected.path;
    return outcome;
}

SpfEvaluation::Match SpfEvaluation::matches(Run &run, const SpfTerm &term, const QString &domain, SpfOutcome &outcome)
{
    // A term without a target, such as a bare "a" or "mx", refers to the domain being read.
    const QString target = term.target.isEmpty() ? domain : SpfMacro::expand(term.target, run.context(domain));
    switch (term.kind) {
    case SpfTerm::Kind::All:
        return Match::Yes;
    case SpfTerm::Kind::Ip4:
    case SpfTerm::Kind::Ip6:
        // The family must match before isInSubnet, so an IPv4 client never matches an ip6 term.
        return run.address.protocol() == term.network.protocol() &&
                       run.address.isInSubnet(term.network,
                                              term.kind == SpfTerm::Kind::Ip4 ? term.prefix4 : term.prefix6)
                   ? Match::Yes
                   : Match::No;
    case SpfTerm::Kind::Ptr:
        return Match::No;
    case SpfTerm::Kind::Include: {
        // Pass matches; fail, softfail and neutral only mean this term does not match and the next
        // is tried; temperror stays temperror, while permerror and none both become permerror and
        // end the whole check.
        const SpfOutcome included = checkHost(run, target);
        switch (included.result) {
        case SpfResult::Pass:
            outcome.path = included.path;
            return Match::Yes;
        case SpfResult::Fail:
        case SpfResult::SoftFail:
        case SpfResult::Neutral:
            return Match::No;
        case SpfResult::TempError:
        case SpfResult::PermError:
        case SpfResult::None:
            outcome.result = included.result == SpfResult::TempError ? SpfResult::TempError : SpfResult::PermError;
            outcome.problem = included.result == SpfResult::None
                                  ? QStringLiteral("Der SPF-Eintrag von %1 bindet mit „%2“ eine Domain ohne "
                                                   "SPF-Eintrag ein (permerror).")
                                        .arg(domain, term.text)
                                  : included.problem;
            // On error the path records the include chain that led to the failing record.
            outcome.path = QStringList{domain + QStringLiteral(": ") + term.text} + included.path;
            return Match::Error;
        }
        return Match::No;
    }
    case SpfTerm::Kind::Exists:
    case SpfTerm::Kind::A:
        return matchesAddresses(run, target, term, outcome);
    case SpfTerm::Kind::Mx: {
        // The MX query itself can fail (temperror), name too many exchanges (permerror, checked
        // before any address lookup) or be empty, which spends one void lookup; the first exchange
        // whose addresses match or fail decides.
        const DnsRecords &exchanges = m_dns.records(target, RecordType::Mx);
        if (exchanges.failed()) {
            outcome.result = SpfResult::TempError;
            outcome.problem = exchanges.failure;
            return Match::Error;
        }
        if (exchanges.values.size() > kMaxExchanges) {
            outcome.result = SpfResult::PermError;
            outcome.problem = QStringLiteral("„%1“ im SPF-Eintrag von %2 führt zu mehr als %3 Mailservern "
                                             "(permerror).")
                                  .arg(term.text, domain)
                                  .arg(kMaxExchanges);
            return Match::Error;
        }
        if (!exchanges.found() && ++run.voidLookups > kMaxVoidLookups) {
            outcome.result = SpfResult::PermError;
            outcome.problem = QStringLiteral("Der SPF-Eintrag von %1 fragt mehr als %2-mal nach Namen, die es nicht "
                                             "gibt (permerror).")
                                  .arg(domain)
                                  .arg(kMaxVoidLookups);
            return Match::Error;
        }
        for (const QString &exchange : exchanges.values) {
            const Match match = matchesAddresses(run, exchange, term, outcome);
            if (match != Match::No)
                return match;
        }
        return Match::No;
    }
    }
    return Match::No;
}

// `a` and each exchange of `mx`: the address lies in a network of the name's addresses;
// `exists`: the name has an IPv4 address at all.
SpfEvaluation::Match SpfEvaluation::matchesAddresses(Run &run, const QString &name, const SpfTerm &term,
                                                     SpfOutcome &outcome)
{
    const bool exists = term.kind == SpfTerm::Kind::Exists;
    // exists always asks for A records; a and mx ask for A for an IPv4 client and AAAA otherwise.
    const bool ip4 = exists || run.address.protocol() == QAbstractSocket::IPv4Protocol;
    const DnsRecords &addresses = m_dns.records(name, ip4 ? RecordType::A : RecordType::Aaaa);
    if (addresses.failed()) {
        outcome.result = SpfResult::TempError;
        outcome.problem = addresses.failure;
        return Match::Error;
    }
    // Only the names a term asks for itself count toward the void limit, not an MX's exchanges.
    if (!addresses.found() && term.kind != SpfTerm::Kind::Mx && ++run.voidLookups > kMaxVoidLookups) {
        outcome.result = SpfResult::PermError;
        outcome.problem = QStringLiteral("Ein SPF-Eintrag fragt mehr als %1-mal nach Namen, die es nicht gibt "
                                         "(permerror); zuletzt „%2“.")
                              .arg(kMaxVoidLookups)
                              .arg(term.text);
        return Match::Error;
    }
    if (exists)
        return addresses.found() ? Match::Yes : Match::No;
    for (const QString &value : addresses.values) {
        if (run.address.isInSubnet(QHostAddress(value), ip4 ? term.prefix4 : term.prefix6))
            return Match::Yes;
    }
    return Match::No;
}

// A fresh counter per call, so this never affects or is affected by a check.
QList<SpfEvaluation::Network> SpfEvaluation::publishedNetworks(const QString &domain, QString *problem)
{
    QList<Network> networks;
    int lookups = 0;
    collectNetworks(domain, lookups, networks, problem);
    return networks;
}

void SpfEvaluation::collectNetworks(const QString &domain, int &lookups, QList<Network> &networks, QString *problem)
{
    SpfOutcome outcome;
    const std::optional<QString> text = recordOf(domain, outcome);
    const SpfRecord record = text ? SpfRecord::parse(*text) : SpfRecord();
    if (!text || !record.error().isEmpty()) {
        // Only the first reason is kept, including one from a nested include; a null pointer is
        // allowed.
        if (problem && problem->isEmpty())
            *problem = text ? QStringLiteral("Der SPF-Eintrag von %1 ist fehlerhaft: %2.").arg(domain, record.error())
                            : outcome.problem;
        return;
    }
    bool endsWithAll = false;
    for (const SpfTerm &term : record.terms()) {
        // Only terms that permit count; ip4 and ip6 are taken directly, includes without macros
        // are followed while the count stays at ten or below, and every other mechanism adds
        // nothing.
        if (term.qualifier != QLatin1Char('+'))
            continue;
        if (term.kind == SpfTerm::Kind::Ip4 || term.kind == SpfTerm::Kind::Ip6)
            networks.append({term.network, term.kind == SpfTerm::Kind::Ip4 ? term.prefix4 : term.prefix6});
        else if (term.kind == SpfTerm::Kind::Include && !term.target.contains(QLatin1Char('%')) &&
                 ++lookups <= kMaxLookups)
            collectNetworks(term.target, lookups, networks, problem);
        // Only a "+all" can set this, as other qualifiers were skipped above; once it is seen the
        // redirect is not followed, since a redirect only applies when no term matches.
        endsWithAll = endsWithAll || term.kind == SpfTerm::Kind::All;
    }
    if (!endsWithAll && !record.redirect().isEmpty() && !record.redirect().contains(QLatin1Char('%')) &&
        ++lookups <= kMaxLookups)
        collectNetworks(record.redirect(), lookups, networks, problem);
}
