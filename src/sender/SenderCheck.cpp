/*
 * Gathers SenderFacts for a From address and an SMTP server and hands them to
 * SenderVerdict::judge. It resolves the server's addresses and runs SPF for the From domain
 * against each of them. For a server given by name, it also checks the server's organisational
 * domain against each address and the From domain against at most 50 networks that domain
 * publishes. DMARC and MX are read last. One DnsAnswers and one SpfEvaluation serve the whole
 * check, so a repeated name is looked up once.
 */
#include "sender/SenderCheck.h"

#include "mail/ServerAddress.h"
#include "platform/DomainNames.h"
#include "sender/DmarcLookup.h"
#include "sender/DnsAnswers.h"

#include <QHostAddress>

using modMXQuery::DnsRecords;
using modMXQuery::RecordType;

namespace SenderCheck {

namespace {

// A provider may publish many networks; the first ones are enough to see whether the From
// domain names them, and keep the check short.
constexpr int kNetworksTried = 50;

// The server's addresses: the address itself, or what the name's A and AAAA records say.
QStringList serverAddresses(const QString &host, DnsAnswers &dns, QString &problem)
{
    const QHostAddress literal(host);
    // A literal IP address is used directly, in the normalised text form QHostAddress gives it.
    if (!literal.isNull())
        return {literal.toString()};
    QStringList addresses;
    for (const RecordType type : {RecordType::A, RecordType::Aaaa}) {
        const DnsRecords &records = dns.records(host, type);
        // If both A and AAAA fail, the AAAA message overwrites the A message, so only the last
        // failure is kept.
        if (records.failed())
            problem = QStringLiteral("Die Adressen des Servers %1 ließen sich nicht ermitteln: %2")
                          .arg(host, records.failure);
        addresses += records.values;
    }
    // No addresses and no failure means the name simply has neither record.
    if (addresses.isEmpty() && problem.isEmpty())
        problem = QStringLiteral("Der Server %1 hat im DNS keine Adresse (weder A noch AAAA).").arg(host);
    return addresses;
}

} // namespace

SenderVerdict check(const QString &fromAddress, const QString &server, int recipients)
{
    const QString from = platform::asciiAddress(fromAddress.trimmed());
    const qsizetype at = from.lastIndexOf(QLatin1Char('@'));
    // at < 1 rejects "@verein.de", and the second test rejects "info@"; lastIndexOf takes the
    // domain after the last '@'.
    if (at < 1 || at == from.size() - 1)
        return SenderVerdict::unusable(
            QStringLiteral("Die Absenderadresse „%1“ hat keine Domain, die sich prüfen ließe.")
                .arg(fromAddress.trimmed()));
    const ServerAddress address = ServerAddress::parse(server.trimmed());
    if (address.host.isEmpty())
        return SenderVerdict::unusable(QStringLiteral("Es ist kein SMTP-Server angegeben, gegen den sich der Absender "
                                                      "prüfen ließe."));

    DnsAnswers dns;
    SpfEvaluation spf(dns);
    SenderFacts facts;
    facts.fromDomain = from.mid(at + 1).toLower();
    facts.fromOrganisation = platform::organisationalDomain(facts.fromDomain);
    facts.serverHost = platform::asciiHostName(address.host).toLower();
    facts.recipients = recipients;
    facts.serverAddresses = serverAddresses(facts.serverHost, dns, facts.serverProblem);
    // For an IP literal, serverDomain stays empty, which skips the server-domain SPF and the
    // network checks below.
    if (QHostAddress(facts.serverHost).isNull())
        facts.serverDomain = platform::organisationalDomain(facts.serverHost);

    for (const QString &serverAddress : std::as_const(facts.serverAddresses)) {
        facts.fromSpf << spf.check(QHostAddress(serverAddress), facts.fromDomain, from);
        if (!facts.serverDomain.isEmpty())
            facts.serverSpf << spf.check(QHostAddress(serverAddress), facts.serverDomain,
                                         QStringLiteral("postmaster@") + facts.serverDomain);
    }
    // Networks are read only when the server's domain differs from the From domain.
    if (!facts.serverDomain.isEmpty() && facts.serverDomain != facts.fromDomain) {
        const QList<SpfEvaluation::Network> networks = spf.publishedNetworks(facts.serverDomain, &facts.networkProblem);
        // mid(0, kNetworksTried) keeps at most the first 50 networks; fewer are all used.
        for (const SpfEvaluation::Network &network : networks.mid(0, kNetworksTried))
            facts.networkSpf << spf.check(network.address, facts.fromDomain, from);
    }
    facts.dmarc = DmarcLookup::policyOf(facts.fromDomain, dns);
    // The MX answer is passed on whole; judgeMx reads its outcome.
    facts.mx = dns.records(facts.fromDomain, RecordType::Mx);
    return SenderVerdict::judge(facts);
}

} // namespace SenderCheck
