/*
 * Tests the sender checks against the suite's dnsmasq zones: SPF syntax and version tags, SPF
 * evaluation with its path and problem text, the networks a domain publishes, the organisational
 * domain from a public suffix list, DMARC policy lookup and the combined verdict of SenderCheck.
 * Each slot that queries DNS first points the platform resolver at dnsmasq through a temporary
 * resolver file and calls modMXQuery::resetForTesting. Data-driven slots pair a _data table with a
 * slot that fetches each column. Text expectations are substrings checked with verifyContains, so
 * a row names only the part of a German message it cares about.
 */
#include "ServerState.h"
#include "TestMain.h"
#include "mail/modMXQuery.h"
#include "platform/DomainNames.h"
#include "platform/NetworkParameters.h"
#include "sender/DmarcLookup.h"
#include "sender/DnsAnswers.h"
#include "sender/SenderCheck.h"
#include "sender/SpfEvaluation.h"
#include "sender/SpfRecord.h"

#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUdpSocket>

// dnsmasq of the suite holds a provider (provider.test, its servers smtp.provider.test and
// submit.provider.test), a club's domains under verein.test and a firm's under anders.test.
class TestSenderCheck : public QObject {
    Q_OBJECT

    QTemporaryFile m_resolvConf;

    // Rewrites the one temporary file in place: resize(0) drops the previous nameserver line so
    // exactly one remains, and flush puts the line on disk before its path is handed to the
    // platform. QVERIFY returns from this helper only, so after a failed open the calling slot
    // still runs, with the failure recorded.
    void useResolver(const QString &address)
    {
        QVERIFY(m_resolvConf.open());
        m_resolvConf.resize(0);
        m_resolvConf.write("nameserver " + address.toLatin1() + "\n");
        m_resolvConf.flush();
        platform::setResolverConfigurationForTesting(m_resolvConf.fileName());
        modMXQuery::resetForTesting();
    }

    void useDnsmasq()
    {
        // REQUIRE_SERVER binds dns to the suite's dnsmasq entry; its address field becomes the
        // sole nameserver.
        REQUIRE_SERVER(dns, "dnsmasq");
        useResolver(dns[QStringLiteral("address")].toString());
    }

    static void verifyContains(const QString &text, const QString &part)
    {
        // Prints the missing part together with the whole text, so a failing row shows what was
        // produced instead.
        QVERIFY2(text.contains(part), qPrintable(QStringLiteral("„%1“ is missing in:\n%2").arg(part, text)));
    }

private slots:
    void spfSyntax_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("wrongTerm"); // empty: the record is usable
        QTest::addRow("networks and all") << "v=spf1 ip4:192.0.2.0/24 ip6:2001:db8::/32 -all"
                                          << "";
        QTest::addRow("a and mx with prefixes") << "v=spf1 a/24 mx:example.test//64 a:x.example.test/28//96 ~all"
                                                << "";
        // An unknown modifier of the form name=value is expected to be skipped without error,
        // unlike an unknown mechanism such as foo:.
        QTest::addRow("unknown modifier ignored") << "v=spf1 moo=bar.example.test -all"
                                                  << "";
        QTest::addRow("macros") << "v=spf1 exists:%{ir}.%{v}._spf.%{d2} -all"
                                << "";
        QTest::addRow("address out of range") << "v=spf1 ip4:192.0.2.300 -all"
                                              << "ip4:192.0.2.300";
        QTest::addRow("prefix too long") << "v=spf1 ip4:192.0.2.0/33"
                                         << "ip4:192.0.2.0/33";
        QTest::addRow("IPv6 under ip4") << "v=spf1 ip4:2001:db8::1"
                                        << "ip4:2001:db8::1";
        QTest::addRow("unknown mechanism") << "v=spf1 foo:bar.example.test"
                                           << "foo:bar.example.test";
        // include and a: need a domain; a bare include or an empty one after the colon must be
        // reported.
        QTest::addRow("include without domain") << "v=spf1 include -all"
                                                << "include";
        QTest::addRow("a with empty domain") << "v=spf1 a: -all"
                                             << "a:";
        QTest::addRow("all with argument") << "v=spf1 all:example.test"
                                           << "all:example.test";
        QTest::addRow("unknown macro letter") << "v=spf1 exists:%{q}.example.test"
                                              << "exists:%{q}.example.test";
        // With two redirects the error is expected to quote just the modifier name, not either
        // full term.
        QTest::addRow("two redirects") << "v=spf1 redirect=a.example.test redirect=b.example.test"
                                       << "redirect";
        // A top label made only of digits is not accepted as a domain, so the whole include term
        // is quoted.
        QTest::addRow("numeric top label") << "v=spf1 include:example.123"
                                           << "include:example.123";
    }

    void spfSyntax()
    {
        QFETCH(QString, record);
        QFETCH(QString, wrongTerm);
        QVERIFY(SpfRecord::isSpf(record));
        const QString error = SpfRecord::parse(record).error();
        if (wrongTerm.isEmpty())
            QCOMPARE(error, QString());
        else
            verifyContains(error, QStringLiteral("„") + wrongTerm + QStringLiteral("“"));
    }

    void spfVersion()
    {
        // The version tag is matched without regard to case and must end at a space or the end of
        // the record: v=spf10 is not SPF, and neither is a DMARC record.
        QVERIFY(SpfRecord::isSpf(QStringLiteral("v=spf1")));
        QVERIFY(SpfRecord::isSpf(QStringLiteral("V=SPF1 -all")));
        QVERIFY(!SpfRecord::isSpf(QStringLiteral("v=spf10 -all")));
        QVERIFY(!SpfRecord::isSpf(QStringLiteral("v=DMARC1; p=none")));
    }

    // told is searched in the path joined with |, then #, then the problem, so one column can test
    // either the decisive chain of terms or the problem message.
    void spfEvaluation_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("address");
        QTest::addColumn<SpfResult>("result");
        QTest::addColumn<QString>("told"); // in the decisive path or the problem
        // The path lists one "domain: term" entry per level, from the queried domain down to the
        // term that matched, here through two includes.
        QTest::addRow("nested includes")
            << "ok.verein.test"
            << "192.0.2.10" << SpfResult::Pass
            << "ok.verein.test: include:provider.test|provider.test: include:_spf.provider.test|"
               "_spf.provider.test: ip4:192.0.2.0/24";
        QTest::addRow("nested includes, IPv6")
            << "ok.verein.test"
            << "2001:db8::10" << SpfResult::Pass << "_spf.provider.test: ip6:2001:db8::/32";
        QTest::addRow("softfail inside an include is no match")
            << "ok.verein.test"
            << "198.51.100.9" << SpfResult::Fail << "ok.verein.test: -all";
        QTest::addRow("not listed") << "bad.verein.test"
                                    << "192.0.2.10" << SpfResult::Fail << "bad.verein.test: -all";
        // redirect hands evaluation over to _spf.provider.test, which appears in the path after
        // the redirect term.
        QTest::addRow("redirect") << "redirect.verein.test"
                                  << "192.0.2.10" << SpfResult::Pass
                                  << "redirect.verein.test: redirect=_spf.provider.test|_spf.provider.test: "
                                     "ip4:192.0.2.0/24";
        // After a redirect the target's own all decides, so the SoftFail comes from ~all in
        // _spf.provider.test, not from the redirecting record.
        QTest::addRow("redirect's own all") << "redirect.verein.test"
                                            << "198.51.100.9" << SpfResult::SoftFail << "_spf.provider.test: ~all";
        // The record is published as two TXT strings; the ip6 term must still be found, so the
        // strings are joined before parsing.
        QTest::addRow("record of two strings")
            << "joined.verein.test"
            << "2001:db8::10" << SpfResult::Pass << "joined.verein.test: ip6:2001:db8::10";
        QTest::addRow("record longer than a datagram")
            << "long.verein.test"
            << "192.0.2.10" << SpfResult::Pass << "long.verein.test: ip4:192.0.2.0/24";
        QTest::addRow("macro in exists") << "macro.verein.test"
                                         << "192.0.2.10" << SpfResult::Pass
                                         << "macro.verein.test: exists:%{ir}.allowed.verein.test";
        QTest::addRow("macro in exists, other address") << "macro.verein.test"
                                                        << "192.0.2.11" << SpfResult::Fail << "macro.verein.test: -all";
        QTest::addRow("eleventh lookup") << "many.verein.test"
                                         << "198.51.100.99" << SpfResult::PermError << "mehr als 10 DNS-Abfragen";
        QTest::addRow("match before the eleventh lookup")
            << "many.verein.test"
            << "192.0.2.10" << SpfResult::Pass << "many.verein.test: ip4:192.0.2.0/24";
        // Lookups that find no such name are counted; the third one ends evaluation with
        // PermError.
        QTest::addRow("third name that does not exist")
            << "void.verein.test"
            << "192.0.2.10" << SpfResult::PermError << "Namen, die es nicht gibt";
        QTest::addRow("syntax error") << "syntax.verein.test"
                                      << "192.0.2.10" << SpfResult::PermError
                                      << "„ip4:192.0.2.300“ ist kein gültiger Mechanismus";
        // A domain with two SPF records is PermError, with the count named in the problem.
        QTest::addRow("two records") << "twice.verein.test"
                                     << "192.0.2.10" << SpfResult::PermError << "2 SPF-Einträge statt einem";
        QTest::addRow("include without a record")
            << "noinclude.verein.test"
            << "192.0.2.10" << SpfResult::PermError << "„include:nothing.verein.test“";
        // None has two causes told apart by the text: a domain without an SPF record and a domain
        // that does not exist at all.
        QTest::addRow("no record") << "none.verein.test"
                                   << "192.0.2.10" << SpfResult::None << "none.verein.test hat keinen SPF-Eintrag";
        QTest::addRow("no domain") << "gone.verein.test"
                                   << "192.0.2.10" << SpfResult::None << "gone.verein.test gibt es im DNS nicht";
    }

    void spfEvaluation()
    {
        QFETCH(QString, domain);
        QFETCH(QString, address);
        QFETCH(SpfResult, result);
        QFETCH(QString, told);
        useDnsmasq();
        DnsAnswers dns;
        // A new DnsAnswers is made for each row; check receives the connecting address, the domain
        // and a full sender address built from it.
        const SpfOutcome outcome = SpfEvaluation(dns).check(QHostAddress(address), domain, "info@" + domain);
        QCOMPARE(outcome.result, result);
        verifyContains(outcome.path.join(QLatin1Char('|')) + QLatin1Char('#') + outcome.problem, told);
    }

    // provider.test's record is expected to yield two networks in this order, the IPv4 one first,
    // with an empty problem string.
    void publishedNetworks()
    {
        useDnsmasq();
        DnsAnswers dns;
        QString problem;
        const QList<SpfEvaluation::Network> networks =
            SpfEvaluation(dns).publishedNetworks(QStringLiteral("provider.test"), &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(networks.size(), 2);
        QCOMPARE(networks[0].address, QHostAddress(QStringLiteral("192.0.2.0")));
        QCOMPARE(networks[0].prefix, 24);
        QCOMPARE(networks[1].address, QHostAddress(QStringLiteral("2001:db8::")));
        QCOMPARE(networks[1].prefix, 32);
    }

    void organisationalDomain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("organisational");
        QTest::addRow("two labels") << "mail.gmx.net"
                                    << "gmx.net";
        QTest::addRow("suffix of two labels") << "news.verein.co.uk"
                                              << "verein.co.uk";
        QTest::addRow("a public suffix itself") << "co.uk"
                                                << "co.uk";
        QTest::addRow("unlisted top-level domain") << "a.b.verein.test"
                                                   << "verein.test";
        QTest::addRow("wildcard rule") << "a.b.c.ck"
                                       << "b.c.ck";
        QTest::addRow("exception rule") << "mail.www.ck"
                                        << "www.ck";
        QTest::addRow("umlauts") << "post.müller.de"
                                 << "xn--mller-kva.de";
    }

    void organisationalDomain()
    {
        QFETCH(QString, name);
        QFETCH(QString, organisational);
        QCOMPARE(platform::organisationalDomain(name), organisational);
        // With a list file that does not exist the result is an empty string for every name, not a
        // guess from the labels.
        QCOMPARE(platform::organisationalDomain(name, QStringLiteral("/nonexistent/list.dat")), QString());
    }

    // Subdomains without their own record take the organisational domain's: sp applies where
    // present (bad.verein.test gets reject) and p otherwise (post.provider.test). The
    // organisational domain itself gets p even though sp is set. recordName names where the record
    // was found, or both names searched when none exists; percent is 100 unless the record gives
    // another share.
    void dmarc_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<DmarcPolicy::Outcome>("outcome");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("recordName");
        using O = DmarcPolicy::Outcome;
        QTest::addRow("own record, p=none") << "ok.verein.test" << O::Found << "none" << 100 << "_dmarc.ok.verein.test";
        QTest::addRow("own record, p=quarantine for half")
            << "quarantine.verein.test" << O::Found << "quarantine" << 50 << "_dmarc.quarantine.verein.test";
        QTest::addRow("organisational domain itself: p")
            << "verein.test" << O::Found << "quarantine" << 100 << "_dmarc.verein.test";
        QTest::addRow("from the organisational domain: sp=reject")
            << "bad.verein.test" << O::Found << "reject" << 100 << "_dmarc.verein.test";
        QTest::addRow("from the organisational domain without sp: p=reject")
            << "post.provider.test" << O::Found << "reject" << 100 << "_dmarc.provider.test";
        QTest::addRow("none anywhere") << "sub.anders.test" << O::None << "" << 100
                                       << "_dmarc.sub.anders.test und _dmarc.anders.test";
        QTest::addRow("no usable policy")
            << "broken.verein.test" << O::Invalid << "" << 100 << "_dmarc.broken.verein.test";
    }

    void dmarc()
    {
        QFETCH(QString, domain);
        QFETCH(DmarcPolicy::Outcome, outcome);
        QFETCH(QString, policy);
        QFETCH(int, percent);
        QFETCH(QString, recordName);
        useDnsmasq();
        DnsAnswers dns;
        const DmarcPolicy found = DmarcLookup::policyOf(domain, dns);
        QCOMPARE(found.outcome, outcome);
        QCOMPARE(found.policy, policy);
        QCOMPARE(found.percent, percent);
        QCOMPARE(found.recordName, recordName);
    }

    // Each row gives sender address, server with or without port, recipient count, expected grade
    // and substrings of the verdict text.
    void verdict_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<SenderVerdict::Grade>("grade");
        QTest::addColumn<QStringList>("told");
        using G = SenderVerdict::Grade;
        QTest::addRow("server named through includes")
            << "vorstand@ok.verein.test"
            << "smtp.provider.test:587" << 300 << G::Fine
            << QStringList{"Die Domain ok.verein.test erlaubt in ihrem SPF-Eintrag „v=spf1 include:provider.test -all“ "
                           "den Server smtp.provider.test (192.0.2.10, 2001:db8::10)",
                           "„_spf.provider.test: ip4:192.0.2.0/24“", "verlangt p=none; die Mails bestehen DMARC",
                           "nimmt Mails über mx.provider.test an"};
        // submit.provider.test is not named by host, yet its addresses lie in the provider's
        // published networks, which the text cites.
        QTest::addRow("provider's networks named")
            << "vorstand@ok.verein.test"
            << "submit.provider.test" << 300 << G::Fine
            << QStringList{"alle 2 Netze, die provider.test in seinem SPF-Eintrag für seine Server nennt"};
        QTest::addRow("server not named, DMARC reject")
            << "vorstand@bad.verein.test"
            << "smtp.provider.test" << 300 << G::Rejected
            << QStringList{
                   "Mails von bad.verein.test über den Server smtp.provider.test: große Anbieter wie Gmail, Microsoft "
                   "und GMX werden sie voraussichtlich abweisen.",

                   "Die Domain bad.verein.test erlaubt in ihrem SPF-Eintrag „v=spf1 ip4:198.51.100.0/24 -all“ "
                   "den Server smtp.provider.test nicht: entschieden hat „bad.verein.test: -all“ (Ergebnis fail).",
                   "Ihr DMARC-Eintrag „v=DMARC1; p=quarantine; sp=reject“ (unter _dmarc.verein.test) verlangt "
                   "p=reject: große Anbieter werden diese Mails abweisen."};
        // A sender address under the server's own provider is judged Fine on the provider's own
        // authentication.
        QTest::addRow("the provider's own address")
            << "kunde@post.provider.test"
            << "smtp.provider.test" << 300 << G::Fine
            << QStringList{"Die Absenderadresse gehört zum Anbieter des Servers smtp.provider.test",
                           "der Anbieter sie für seine eigene Domain beglaubigt"};
        // Without DMARC the recipient count decides: 5000 stays Fine, 5001 is a Warning, and the
        // count is printed with a German thousands point as 5.001.
        QTest::addRow("no DMARC, small list") << "info@anders.test"
                                              << "smtp.provider.test" << 5000 << G::Fine
                                              << QStringList{"Die Domain anders.test hat keinen DMARC-Eintrag "
                                                             "(gesucht unter _dmarc.anders.test)"};
        QTest::addRow("no DMARC, large list")
            << "info@anders.test"
            << "smtp.provider.test" << 5001 << G::Warning << QStringList{"diese Liste hat 5.001 Empfänger"};
        QTest::addRow("softfail, no DMARC")
            << "info@soft.anders.test"
            << "smtp.provider.test" << 10 << G::Warning << QStringList{"„soft.anders.test: ~all“ (Ergebnis softfail)"};
        QTest::addRow("fail, no DMARC") << "info@hard.anders.test"
                                        << "smtp.provider.test" << 10 << G::Rejected
                                        << QStringList{"„hard.anders.test: -all“ (Ergebnis fail)"};
        // The subdomain has no SPF record but inherits sp=reject from verein.test, which makes the
        // verdict Rejected; the missing MX record is also reported.
        QTest::addRow("no SPF, DMARC of the organisation")
            << "x@none.verein.test"
            << "smtp.provider.test" << 10 << G::Rejected
            << QStringList{"none.verein.test hat keinen SPF-Eintrag", "verlangt p=reject",
                           "Die Domain none.verein.test hat keinen MX-Eintrag"};
        QTest::addRow("broken SPF") << "x@syntax.verein.test"
                                    << "smtp.provider.test" << 10 << G::Rejected
                                    << QStringList{"„ip4:192.0.2.300“ ist kein gültiger Mechanismus (permerror)"};
        QTest::addRow("domain that does not exist")
            << "x@gone.verein.test"
            << "smtp.provider.test" << 10 << G::Rejected
            << QStringList{"Die Domain gone.verein.test gibt es im DNS nicht (NXDOMAIN)"};
        // A server given as an address is listed with itself as its only address.
        QTest::addRow("server as an address")
            << "x@ok.verein.test"
            << "192.0.2.10" << 10 << G::Fine << QStringList{"den Server 192.0.2.10 (192.0.2.10)"};
        // A server name that resolves to no address gives a Warning, not a rejection.
        QTest::addRow("server without address")
            << "x@ok.verein.test"
            << "nosuch.provider.test" << 10 << G::Warning
            << QStringList{"Der Server nosuch.provider.test hat im DNS keine Adresse"};
        // A sender without @ has no domain to check, which yields a Warning.
        QTest::addRow("sender without domain")
            << "vorstand"
            << "smtp.provider.test" << 10 << G::Warning << QStringList{"„vorstand“ hat keine Domain"};
    }

    void verdict()
    {
        QFETCH(QString, from);
        QFETCH(QString, server);
        QFETCH(int, recipients);
        QFETCH(SenderVerdict::Grade, grade);
        QFETCH(QStringList, told);
        useDnsmasq();
        const SenderVerdict verdict = SenderCheck::check(from, server, recipients);
        // The grade check prints the whole verdict text on failure; the text must also begin with
        // "Ergebnis: " and the grade wording.
        QVERIFY2(verdict.grade() == grade, qPrintable(verdict.text()));
        QVERIFY(verdict.text().startsWith(QStringLiteral("Ergebnis: ") + verdict.gradeText()));
        for (const QString &part : told)
            verifyContains(verdict.text(), part);
    }

    // A resolver that never answers: every record is said to be unknown for that reason,
    // none is taken as missing.
    void silentResolver()
    {
        QUdpSocket silent;
        QString address;
        // Tries up to 100 random 127.x.y.1 addresses until one accepts port 53; the socket is
        // bound but never read, so every query sent to it goes unanswered.
        for (int attempt = 0; attempt < 100 && silent.state() != QAbstractSocket::BoundState; ++attempt) {
            address = QStringLiteral("127.%1.%2.1")
                          .arg(QRandomGenerator::global()->bounded(1, 255))
                          .arg(QRandomGenerator::global()->bounded(0, 256));
            silent.bind(QHostAddress(address), 53);
        }
        // Without root no address binds and the slot fails here instead of testing against a
        // resolver that answers.
        QVERIFY2(silent.state() == QAbstractSocket::BoundState, "binding port 53 on a loopback address needs root");
        useResolver(address);
        const SenderVerdict verdict =
            SenderCheck::check(QStringLiteral("x@verein.test"), QStringLiteral("192.0.2.10"), 10);
        QCOMPARE(verdict.grade(), SenderVerdict::Grade::Warning);
        const QString text = verdict.text();
        // Each of SPF, DMARC and MX must be reported as unchecked; two of these messages are
        // expected to cite the first TXT time-out instead of waiting again.
        verifyContains(text, QStringLiteral("Der SPF-Eintrag von verein.test ließ sich nicht prüfen"));
        verifyContains(text, QStringLiteral("Der DMARC-Eintrag von verein.test ließ sich nicht prüfen"));
        verifyContains(text, QStringLiteral("Der MX-Eintrag von verein.test ließ sich nicht prüfen"));
        // Asked once: after the first time-out the check does not wait again.
        QCOMPARE(text.count(QStringLiteral("weil der DNS-Server zuvor nicht geantwortet hat: Der DNS-Server ") +
                            address +
                            QStringLiteral(" hat auf die Frage nach dem TXT-Eintrag von verein.test nicht geantwortet "
                                           "(Zeitüberschreitung).")),
                 2);
        // A time-out must never be reported as a missing record, so the word for "no" in such
        // messages may not appear.
        QVERIFY(!text.contains(QStringLiteral("keinen")));
    }
};

BREVANTO_TEST_MAIN(TestSenderCheck)
#include "tst_sendercheck.moc"
