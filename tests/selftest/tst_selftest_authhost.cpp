/*
 * Runs the self-test end to end against the receiving test host. Each row sends a test mail
 * through one of the host's submission services, waits for it in the sender's mailbox over IMAP or
 * POP3, and checks the verdict lines built from what the host recorded. A second test checks the
 * wording when the mail never arrives or the mailbox refuses the login. The fixture's state file
 * must exist, or initTestCase stops the whole run.
 */
#include "AuthHost.h"
#include "TestMain.h"
#include "selftest/ReceivedMail.h"
#include "selftest/SelfTestReadBack.h"
#include "selftest/SelfTestVerdict.h"

#include <QTest>

// The self-test through a real receiving host (servers/authhost.py): the program sends the
// mail through the host's signing submission service, the host's opendkim, opendmarc and SPF
// policy server judge it on the way in, and what they wrote is read back over IMAP.
class tst_SelfTestAuthHost : public QObject {
    Q_OBJECT

    AuthHost m_host;

private slots:
    void initTestCase() { QVERIFY2(m_host.read(), "the receiving test host (fixture server_authhost) is not running"); }

    void verdictOfTheReceivingHost_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("expected");

        // Each expected string is matched as a substring of some verdict line, so a row may give
        // just the stable start of a line whose rest, such as signature tags, varies.
        QTest::addRow("signed, SPF and DMARC pass")
            << "imap"
            << "submit"
            << "vorstand@absender.example.org"
            << QStringList{"Der empfangende Server authhost.test meldet:",
                           "SPF: bestanden (spf=pass smtp.mailfrom=absender.example.org",
                           "DKIM: bestanden (dkim=pass ",
                           "Signatur von d=absender.example.org, zur Absenderdomain absender.example.org ausgerichtet.",
                           "DMARC: bestanden (dmarc=pass header.from=absender.example.org (p=reject dis=none)).",
                           "List-Unsubscribe: List-Unsubscribe und List-Unsubscribe-Post sind von der DKIM-Signatur "
                           "von d=absender.example.org abgedeckt"};
        // The expected lines show the host failing SPF for this domain and the submission service
        // leaving the mail unsigned.
        QTest::addRow("SPF fail, DMARC p=reject, unsigned")
            << "imap"
            << "submit"
            << "info@fremd.example.net"
            << QStringList{"SPF: nicht bestanden (spf=fail smtp.mailfrom=fremd.example.net",
                           "DKIM: Die Testmail trägt keine DKIM-Signatur; der empfangende Server meldet keine Signatur "
                           "(dkim=none).",
                           "DMARC: nicht bestanden (dmarc=fail header.from=fremd.example.net (p=reject dis=none)).",
                           "List-Unsubscribe: Ohne DKIM-Signatur ist das Feld nicht geschützt"};
        // The submit_partial service signs without List-Unsubscribe-Post among the signed fields,
        // as the last expected line states.
        QTest::addRow("signature without List-Unsubscribe-Post")
            << "imap"
            << "submit_partial"
            << "newsletter@absender.example.org"
            << QStringList{"DKIM: bestanden (dkim=pass ",
                           "List-Unsubscribe: Die DKIM-Signatur von d=absender.example.org deckt List-Unsubscribe-Post "
                           "nicht ab"};
        // A POP3 session sees only what was there when it began: each try is a new one.
        QTest::addRow("read over POP3") << "pop3"
                                        << "submit"
                                        << "vorstand@absender.example.org"
                                        << QStringList{"DKIM: bestanden (dkim=pass ", "DMARC: bestanden (dmarc=pass"};
    }
    void verdictOfTheReceivingHost()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, service);
        QFETCH(QString, address);
        QFETCH(QStringList, expected);

        const MailboxSettings settings = m_host.mailbox(address, protocol);
        // The opener builds a new mailbox object on each call and captures settings and protocol
        // by value. The first number is seconds of waiting, as the 2-second message in
        // mailThatNeverCameIsSaidSo shows.
        SelfTestReadBack readBack(
            [settings, protocol]() -> std::unique_ptr<Mailbox> {
                if (protocol == QLatin1String("pop3"))
                    return std::make_unique<Pop3Mailbox>(settings);
                return std::make_unique<ImapMailbox>(settings);
            },
            60, 200);
        QString error;
        // This runs before anything is sent, so a refused login ends the row before a mail goes
        // out.
        QVERIFY2(readBack.noteExistingMessages(error), qPrintable(error));

        QString failure;
        const QByteArray messageId = AuthHost::send(m_host.port(service), address, failure);
        // An empty Message-ID means SendSuccesful never fired; failure then holds whatever
        // SendFailed reported.
        QVERIFY2(!messageId.isEmpty(), qPrintable("the submission service did not take the test mail: " + failure));
        const SelfTestReadBack::Outcome outcome = readBack.find(messageId);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));

        // The raw message is parsed into a ReceivedMail and turned into verdict lines.
        const QStringList lines = SelfTestVerdict::lines(ReceivedMail(outcome.message));
        for (const QString &text : expected) {
            const bool found =
                std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.contains(text); });
            QVERIFY2(found, qPrintable(text + "\n  not in:\n" + lines.join('\n')));
        }
    }

    void mailThatNeverCameIsSaidSo()
    {
        MailboxSettings settings = m_host.mailbox(QStringLiteral("vorstand@absender.example.org"));
        // Nothing is sent, so after the 2 seconds the read-back must report that the mail did not
        // arrive, naming the wait time.
        SelfTestReadBack readBack([settings] { return std::make_unique<ImapMailbox>(settings); }, 2, 200);
        QCOMPARE(readBack.find("<nie.gesendet@absender.example.org>").error,
                 QStringLiteral("Die Testmail ist nach 2 Sekunden nicht im Postfach angekommen."));

        // With a wrong password the mailbox cannot be opened. Only the error prefix is compared,
        // because the rest of the text comes from the server.
        settings.password = QStringLiteral("falsch");
        SelfTestReadBack refused([settings] { return std::make_unique<ImapMailbox>(settings); }, 2, 200);
        QVERIFY(refused.find("<x@absender.example.org>")
                    .error.startsWith(QStringLiteral("Das Postfach ist nicht lesbar: ")));
    }
};

BREVANTO_TEST_MAIN(tst_SelfTestAuthHost)
#include "tst_selftest_authhost.moc"
