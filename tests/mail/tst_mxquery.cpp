#include "DnsReplyBuilder.h"
#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"
#include "mail/DnsRecords.h"
#include "mail/MxAnswer.h"
#include "mail/modMXQuery.h"
#include "platform/NetworkParameters.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QUdpSocket>

namespace {
QByteArray name(const QString &dotted)
{
    return DnsReplyBuilder::name(dotted);
}
QByteArray pointer(int offset)
{
    return DnsReplyBuilder::pointer(offset);
}
} // namespace

// Answers MX queries on port 53 of a loopback address with scripted datagrams, in the same
// thread: the lookup's wait runs the event loop that delivers the query here.
class CraftedDnsServer : public QObject {
public:
    // Addresses of their own, so runs in other build folders do not meet on port 53.
    static inline QHostAddress kAddress, kOtherAddress;

    // Each datagram of the script is sent in order, from the server's port 53 or elsewhere.
    enum Source { Server, OtherPort, OtherAddress };
    struct Datagram {
        Source from;
        QByteArray bytes;
    };
    QList<Datagram> script;
    QList<QByteArray> queries;

    bool start()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const quint32 base = 0x7F000000u | (QRandomGenerator::global()->bounded(1u, 0xFFFFu) << 8);
            kAddress = QHostAddress(base | 1);
            kOtherAddress = QHostAddress(base | 2);
            if (m_server.bind(kAddress, 53) && m_otherPort.bind(kAddress, 0) && m_otherAddress.bind(kOtherAddress, 53))
                break;
            m_server.close();
            m_otherPort.close();
            m_otherAddress.close();
        }
        if (m_server.state() != QAbstractSocket::BoundState || m_otherAddress.state() != QAbstractSocket::BoundState)
            return false;
        connect(&m_server, &QUdpSocket::readyRead, this, [this] {
            while (m_server.hasPendingDatagrams()) {
                const QNetworkDatagram query = m_server.receiveDatagram();
                queries.append(query.data());
                for (const Datagram &d : std::as_const(script)) {
                    QUdpSocket &from = d.from == Server ? m_server : d.from == OtherPort ? m_otherPort : m_otherAddress;
                    from.writeDatagram(d.bytes, query.senderAddress(), query.senderPort());
                }
            }
        });
        return true;
    }

private:
    QUdpSocket m_server, m_otherPort, m_otherAddress;
};

class TestMXQuery : public QObject {
    Q_OBJECT

    QTemporaryFile m_resolvConf;

    void useResolverConfiguration(const QByteArray &text)
    {
        QVERIFY(m_resolvConf.open());
        m_resolvConf.resize(0);
        m_resolvConf.write(text);
        m_resolvConf.flush();
        platform::setResolverConfigurationForTesting(m_resolvConf.fileName());
        modMXQuery::resetForTesting();
    }

    static QString errorOf(const QString &domain)
    {
        try {
            modMXQuery::LookupMX(domain);
        } catch (const modMXQuery::MXQueryError &error) {
            return error.description();
        }
        return {};
    }

    // The MX names dnsmasq was asked for since `from` bytes of its log.
    static QStringList queriesLogged(const QString &log, qint64 from)
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(from);
        QStringList names;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype at = line.indexOf("query[MX] ");
            if (at >= 0)
                names.append(QString::fromLatin1(line.mid(at + 10).split(' ').first()));
        }
        return names;
    }

private slots:
    void queryDatagram()
    {
        const QByteArray expected =
            QByteArray::fromHex("11df01000001000000000000") + QByteArray("\x05"
                                                                         "ab-cd\x02"
                                                                         "de\x00\x00\x0f\x00\x01",
                                                                         14);
        QCOMPARE(modMXQuery::BuildQuery(QStringLiteral("ab-cd.de")), expected);
    }

    void answerWalk_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("exchange");

        QTest::addRow("preferences 20, 10, 10: the first 10") << DnsReplyBuilder()
                                                                     .mx(20, name("mx20.example.test"))
                                                                     .mx(10, name("first.example.test"))
                                                                     .mx(10, name("second.example.test"))
                                                                     .bytes()
                                                              << "first.example.test";
        QTest::addRow("first answer a CNAME") << DnsReplyBuilder()
                                                     .record(5, pointer(12), name("other.example.test"))
                                                     .mx(10, name("mx.example.test"))
                                                     .bytes()
                                              << "";
        QTest::addRow("pointer into the question")
            << DnsReplyBuilder().mx(10, QByteArray("\x02mx", 3) + pointer(12)).bytes() << "mx.example.test";

        DnsReplyBuilder intoAnswer;
        intoAnswer.mx(30, name("relay.example.test"));
        const int relayAt = intoAnswer.size() - int(name("relay.example.test").size());
        intoAnswer.mx(10, QByteArray("\x04"
                                     "back",
                                     5) +
                              pointer(relayAt));
        QTest::addRow("pointer into an earlier answer") << intoAnswer.bytes() << "back.relay.example.test";

        DnsReplyBuilder far;
        for (int i = 0; i < 8; ++i)
            far.mx(50, name(QStringLiteral("padding-name-number-%1.example.test").arg(i)));
        far.mx(40, name("far.example.test"));
        const int farAt = far.size() - int(name("far.example.test").size());
        QVERIFY(farAt > 255);
        far.mx(10, QByteArray("\x03"
                              "top",
                              4) +
                       pointer(farAt));
        QTest::addRow("pointer beyond offset 255") << far.bytes() << "top.far.example.test";

        QTest::addRow("blank exchange ignored")
            << DnsReplyBuilder().mx(5, name(" ")).mx(10, name("mx.example.test")).bytes() << "mx.example.test";
        QTest::addRow("pointer loop")
            << DnsReplyBuilder().mx(10, QByteArray("\x02mx", 3) + pointer(12)).bytes().left(12) +
                   QByteArray("\xC0\x0C", 2)
            << "";
        const QByteArray loop = DnsReplyBuilder().mx(10, name("a.example.test")).bytes();
        QByteArray selfPointing = loop;
        selfPointing.chop(int(name("a.example.test").size()));
        selfPointing += pointer(int(selfPointing.size()));
        QTest::addRow("exchange pointing at itself") << selfPointing << "";
        QTest::addRow("more answers counted than sent")
            << DnsReplyBuilder().mx(10, name("mx.example.test")).setAnswerCount(60000).bytes() << "mx.example.test";
        QTest::addRow("name cut short") << loop.left(loop.size() - 4) << "";
        QTest::addRow("header only") << QByteArray::fromHex("11df818000010005") << "";
        QTest::addRow("empty") << QByteArray() << "";
    }

    void answerWalk()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, exchange);
        QCOMPARE(modMXQuery::BestExchange(reply), exchange);
    }

    void nameServers_data()
    {
        QTest::addColumn<QByteArray>("configuration");
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QString>("localDomain");
        QTest::addColumn<QString>("baseDomain");
        QTest::addRow("servers in order, domain")
            << QByteArray("# comment\nnameserver 127.0.0.53\nnameserver 10.0.0.1\ndomain firma.example\n")
            << QStringList{"127.0.0.53", "10.0.0.1"} << "firma.example"
            << "firma.example";
        QTest::addRow("blank separates two servers")
            << QByteArray("nameserver 127.0.0.53 10.0.0.2\nsearch a.b.example c.example\n")
            << QStringList{"127.0.0.53", "10.0.0.2"} << "a.b.example"
            << "b.example";
        QTest::addRow("last domain wins")
            << QByteArray("nameserver 127.0.0.53\ndomain first.example\nsearch second.example\n")
            << QStringList{"127.0.0.53"} << "second.example"
            << "second.example";
    }

    void nameServers()
    {
        QFETCH(QByteArray, configuration);
        QFETCH(QStringList, servers);
        QFETCH(QString, localDomain);
        QFETCH(QString, baseDomain);
        useResolverConfiguration(configuration);
        modMXQuery::FindNameServers();
        QCOMPARE(modMXQuery::ServerList(), servers);
        QCOMPARE(modMXQuery::LocalDomain(), localDomain);
        QCOMPARE(modMXQuery::BaseDomain(), baseDomain);
    }

    void refusedLookups()
    {
        useResolverConfiguration("domain example.test\n");
        QCOMPARE(errorOf(QStringLiteral("prefs.example.test")),
                 QString("No DNS entries found, MX Query cannot contine."));
        useResolverConfiguration("nameserver 127.0.0.53\ndomain example.test\n");
        QCOMPARE(errorOf(QStringLiteral("a.de")), QString("No Valid Domain Specified"));
        useResolverConfiguration("nameserver 127.0.0.53\ndomain a.de\n");
        QCOMPARE(errorOf(QString()), QString("No Valid Domain Specified"));
    }

    // dnsmasq answers for example.test on port 53, as a real resolver would.
    void lookupsAgainstDnsmasq()
    {
        REQUIRE_SERVER(dns, "dnsmasq");
        const QString log = dns[QStringLiteral("log")].toString();
        const QByteArray address = dns[QStringLiteral("address")].toString().toLatin1();
        useResolverConfiguration("nameserver " + address + "\ndomain x.example.test\n");

        // dnsmasq keeps its own record order: the first record with preference 10 is the answer.
        QProcess dig;
        dig.start(QStringLiteral("dig"), {"+short", "@" + QString::fromLatin1(address), "prefs.example.test", "MX"});
        QVERIFY2(dig.waitForFinished(10000) && dig.exitCode() == 0, "dig (package dnsutils) is needed");
        QString expected;
        for (const QByteArray &line : dig.readAllStandardOutput().split('\n'))
            if (line.startsWith("10 ") && expected.isEmpty())
                expected = QString::fromLatin1(line.mid(3)).chopped(1);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("prefs.example.test")), expected);

        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("alias.example.test")), QString());

        qint64 from = QFileInfo(log).size();
        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("mail.sub.nomx.example.test")), QString("mail.example.test"));
        QCOMPARE(queriesLogged(log, from), (QStringList{"mail.sub.nomx.example.test", "sub.nomx.example.test",
                                                        "nomx.example.test", "example.test"}));

        from = QFileInfo(log).size();
        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("nomx.other.test")), QString());
        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("ab.de")), QString());
        QCOMPARE(queriesLogged(log, from), (QStringList{"nomx.other.test", "ab.de"}));

        from = QFileInfo(log).size();
        QCOMPARE(modMXQuery::LookupMX(QString()), QString("mail.example.test"));
        QCOMPARE(queriesLogged(log, from), (QStringList{"x.example.test", "example.test"}));
    }

    void craftedReplies_data()
    {
        QTest::addColumn<QList<CraftedDnsServer::Datagram>>("script");
        QTest::addColumn<QString>("exchange");
        const QByteArray good = DnsReplyBuilder().mx(10, name("good.example.test")).bytes();
        const QByteArray foreign = DnsReplyBuilder().mx(1, name("foreign.example.test")).bytes();
        using S = CraftedDnsServer;
        QTest::addRow("foreign datagrams first")
            << QList<CraftedDnsServer::Datagram>{{S::OtherPort, foreign},
                                                 {S::OtherAddress, foreign},
                                                 {S::Server,
                                                  DnsReplyBuilder(0x1234).mx(1, name("other-id.example.test")).bytes()},
                                                 {S::Server, good}}
            << "good.example.test";
        QTest::addRow("pointer loop") << QList<CraftedDnsServer::Datagram>{{S::Server,
                                                                            good.left(12) + QByteArray("\xC0\x0C", 2)}}
                                      << "";
        QTest::addRow("counts beyond the data")
            << QList<CraftedDnsServer::Datagram>{{S::Server, DnsReplyBuilder()
                                                                 .mx(10, name("good.example.test"))
                                                                 .setAnswerCount(500)
                                                                 .bytes()}}
            << "good.example.test";
    }

    void craftedReplies()
    {
        QFETCH(QList<CraftedDnsServer::Datagram>, script);
        QFETCH(QString, exchange);
        CraftedDnsServer server;
        QVERIFY2(server.start(), "binding port 53 on a loopback address needs root");
        server.script = script;
        useResolverConfiguration("nameserver " + CraftedDnsServer::kAddress.toString().toLatin1() +
                                 "\ndomain example.test\n");
        QCOMPARE(modMXQuery::LookupMX(QStringLiteral("example.test")), exchange);
        QCOMPARE(server.queries, QList<QByteArray>{modMXQuery::BuildQuery(QStringLiteral("example.test"))});
    }

    // The session reports the lookup and its failure as status texts and answers empty.
    void sessionReportsTheLookup()
    {
        useResolverConfiguration("nameserver 127.0.0.1\ndomain example.test\n");
        clsSendMail session;
        EventRecorder recorder(session);
        QCOMPARE(session.MXQuery(QStringLiteral(" a.de ")), QString());
        QCOMPARE(recorder.events,
                 (QStringList{"Status: Performing MX Query, Domain: a.de", "Status: No Valid Domain Specified"}));
    }

    void noReplyFails()
    {
        CraftedDnsServer server;
        QVERIFY2(server.start(), "binding port 53 on a loopback address needs root");
        useResolverConfiguration("nameserver " + CraftedDnsServer::kAddress.toString().toLatin1() + "\n");
        QCOMPARE(errorOf(QStringLiteral("silent.example.test")), QString("Problem receiving MX query"));
    }

    // The other record types, read from dnsmasq; no record and no name are told apart from
    // a server that refuses, and a TXT answer too long for a datagram comes over TCP.
    void recordsFromDnsmasq_data()
    {
        using modMXQuery::DnsRecords;
        using modMXQuery::RecordType;
        QTest::addColumn<QString>("name");
        QTest::addColumn<RecordType>("type");
        QTest::addColumn<DnsRecords::Outcome>("outcome");
        QTest::addColumn<QStringList>("values");
        const auto found = DnsRecords::Outcome::Found;
        QTest::addRow("TXT") << "ok.verein.test" << RecordType::Txt << found
                             << QStringList{"v=spf1 include:provider.test -all"};
        QTest::addRow("TXT of two strings joined") << "joined.verein.test" << RecordType::Txt << found
                                                   << QStringList{"v=spf1 ip4:192.0.2.10 ip6:2001:db8::10 -all"};
        QTest::addRow("two TXT records") << "provider.test" << RecordType::Txt << found
                                         << QStringList{"v=spf1 include:_spf.provider.test -all",
                                                        "google-site-verification=abc"};
        QTest::addRow("A") << "smtp.provider.test" << RecordType::A << found << QStringList{"192.0.2.10"};
        QTest::addRow("AAAA") << "smtp.provider.test" << RecordType::Aaaa << found << QStringList{"2001:db8::10"};
        QTest::addRow("MX by preference")
            << "prefs.example.test" << RecordType::Mx << found
            << QStringList{"mx10a.prefs.example.test", "mx10b.prefs.example.test", "mx20.prefs.example.test"};
        QTest::addRow("name without TXT")
            << "none.verein.test" << RecordType::Txt << DnsRecords::Outcome::NoRecord << QStringList();
        QTest::addRow("no such name") << "gone.verein.test" << RecordType::Txt << DnsRecords::Outcome::NoDomain
                                      << QStringList();
        QTest::addRow("label too long, not asked") << QString(64, QLatin1Char('a')) + ".verein.test" << RecordType::Txt
                                                   << DnsRecords::Outcome::NoDomain << QStringList();
        QTest::addRow("refused outside the zone")
            << "www.elsewhere.org" << RecordType::Txt << DnsRecords::Outcome::Failed << QStringList();
    }

    void recordsFromDnsmasq()
    {
        using modMXQuery::DnsRecords;
        QFETCH(QString, name);
        QFETCH(modMXQuery::RecordType, type);
        QFETCH(DnsRecords::Outcome, outcome);
        QFETCH(QStringList, values);
        REQUIRE_SERVER(dns, "dnsmasq");
        useResolverConfiguration("nameserver " + dns[QStringLiteral("address")].toString().toLatin1() + "\n");
        const DnsRecords records = modMXQuery::LookupRecords(name, type);
        QCOMPARE(records.outcome, outcome);
        if (outcome == DnsRecords::Outcome::Found && name == QLatin1String("prefs.example.test"))
            QCOMPARE(records.values.last(), values.last()); // dnsmasq orders the two of preference 10 itself
        else if (outcome == DnsRecords::Outcome::Found && type == modMXQuery::RecordType::Txt)
            QCOMPARE(QSet<QString>(records.values.begin(), records.values.end()),
                     QSet<QString>(values.begin(), values.end()));
        else
            QCOMPARE(records.values, values);
        if (outcome == DnsRecords::Outcome::Failed)
            QVERIFY2(records.failure.contains(QLatin1String("REFUSED")), qPrintable(records.failure));
    }

    void longTxtComesOverTcp()
    {
        REQUIRE_SERVER(dns, "dnsmasq");
        const QString address = dns[QStringLiteral("address")].toString();
        QProcess dig;
        dig.start(QStringLiteral("dig"), {"+noedns", "+ignore", "@" + address, "long.verein.test", "TXT"});
        QVERIFY2(dig.waitForFinished(10000) && dig.exitCode() == 0, "dig (package dnsutils) is needed");
        QVERIFY2(dig.readAllStandardOutput().contains("flags: qr aa tc"), "the UDP answer must be cut short");
        useResolverConfiguration("nameserver " + address.toLatin1() + "\n");
        const modMXQuery::DnsRecords records =
            modMXQuery::LookupRecords(QStringLiteral("long.verein.test"), modMXQuery::RecordType::Txt);
        QCOMPARE(records.values.size(), 1);
        QVERIFY(records.values.first().size() > 512);
        QVERIFY(records.values.first().startsWith(QLatin1String("v=spf1 ip4:10.0.0.0/24 ip4:10.0.1.0/24")));
        QVERIFY(records.values.first().endsWith(QLatin1String(" ip4:192.0.2.0/24 -all")));
    }

    void recordsOfCraftedReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("failed");
        QTest::addRow("three strings") << DnsReplyBuilder()
                                              .record(16, pointer(12),
                                                      QByteArray("\x02"
                                                                 "ab\x00\x01"
                                                                 "c",
                                                                 6))
                                              .bytes()
                                       << QStringList{"abc"} << false;
        QTest::addRow("CNAME passed over") << DnsReplyBuilder()
                                                  .record(5, pointer(12), name("other.example.test"))
                                                  .record(16, pointer(12), QByteArray("\x01x", 2))
                                                  .bytes()
                                           << QStringList{"x"} << false;
        QTest::addRow("string longer than its record") << DnsReplyBuilder()
                                                              .record(16, pointer(12),
                                                                      QByteArray("\x09"
                                                                                 "ab",
                                                                                 3))
                                                              .bytes()
                                                       << QStringList() << true;
        QTest::addRow("record longer than the reply") << DnsReplyBuilder()
                                                             .record(16, pointer(12),
                                                                     QByteArray("\x02"
                                                                                "ab",
                                                                                3))
                                                             .bytes()
                                                             .chopped(1)
                                                      << QStringList() << true;
        QByteArray servfail = DnsReplyBuilder().bytes();
        servfail[3] = char(0x82);
        QTest::addRow("SERVFAIL") << servfail << QStringList() << true;
        QByteArray query = DnsReplyBuilder().bytes();
        query[2] = 0x01;
        QTest::addRow("a query, not a reply") << query << QStringList() << true;
    }

    void recordsOfCraftedReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, values);
        QFETCH(bool, failed);
        const modMXQuery::DnsRecords records = modMXQuery::RecordsOfReply(reply, modMXQuery::RecordType::Txt);
        QCOMPARE(records.failed(), failed);
        QCOMPARE(records.values, values);
    }

    // A resolver that never answers is a time-out, never "no record".
    void silentResolverIsAFailure()
    {
        CraftedDnsServer server;
        QVERIFY2(server.start(), "binding port 53 on a loopback address needs root");
        useResolverConfiguration("nameserver " + CraftedDnsServer::kAddress.toString().toLatin1() + "\n");
        const modMXQuery::DnsRecords records =
            modMXQuery::LookupRecords(QStringLiteral("verein.test"), modMXQuery::RecordType::Txt);
        QVERIFY(records.failed());
        QVERIFY2(records.failure.contains(QStringLiteral("Zeitüberschreitung")), qPrintable(records.failure));
        QVERIFY2(records.failure.contains(QLatin1String("TXT-Eintrag von verein.test")), qPrintable(records.failure));
        QCOMPARE(server.queries.size(), 1);
        QCOMPARE(server.queries.first().mid(2), modMXQuery::BuildQuery(QStringLiteral("verein.test"), 16, 0).mid(2));
    }
};

BREVANTO_TEST_MAIN(TestMXQuery)
#include "tst_mxquery.moc"
