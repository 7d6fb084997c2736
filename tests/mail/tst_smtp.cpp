#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"
#include "mail/SendMailEncoders.h"
#include "mail/modMXQuery.h"
#include "platform/Clock.h"
#include "platform/NetworkParameters.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTemporaryFile>

// The SMTP conversation against aiosmtpd: what the server saw and what the session raised.
class TestSmtp : public QObject {
    Q_OBJECT

    QJsonObject m_smtp;
    QString m_spool;
    int m_case = 0;

    QString token() { return QStringLiteral("smtp%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_case); }
    int port(const char *kind) const { return m_smtp[QLatin1String(kind)].toInt(); }
    Spool spool(const char *kind) const { return Spool(m_spool, QLatin1String(kind)); }
    static QString base64(const QString &text) { return SendMailEncoders::EncodeBase64String(text).remove("\r\n"); }

private slots:
    void initTestCase()
    {
        m_smtp = serverState(QStringLiteral("smtp"));
        if (m_smtp.isEmpty())
            QFAIL("the aiosmtpd test server is not running: run this test through ctest (fixture server_smtp)");
        m_spool = m_smtp[QStringLiteral("spool")].toString();
        platform::setClockForTesting([] { return QDateTime(QDate(2026, 12, 14), QTime(17, 43, 12)); });
    }

    void wholeConversationWithLogin()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("auth"), t);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret-tester"));
        EventRecorder recorder(session);

        QVERIFY(session.Connect());
        session.Send();
        session.Disconnect();

        const QStringList statuses = recorder.events.filter(QRegularExpression("^(Status|Send)"));
        QCOMPARE(
            statuses,
            (QStringList{"Status: Verbindungsaufbau zum SMTP-Server...", "Status: Initialisiere Kommunikation...",
                         "Status: Sende Login-Daten...", "Status: Host-Login OK!",
                         "Status: Sende Information über Absender...", "Status: Sende Informationen über Empfänger...",
                         "Status: [eMail AN: to@example.test]", "Status: Sende Nachricht...",
                         "Status: Übertragung komplett...", "SendSuccesful", "Status: Verbindung beenden..."}));
        for (const QString &event : recorder.events)
            QVERIFY2(!event.contains("secret"), qPrintable(event));

        const QList<QStringList> sessions = spool("auth").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0],
                 (QStringList{"EHLO " + t + ".test", "AUTH LOGIN", base64("tester"), base64("secret-tester"),
                              "MAIL FROM: <sender@" + t + ".test>", "RCPT TO: <to@example.test>", "DATA", "QUIT"}));
        const QList<QJsonObject> messages = spool("auth").messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["auth_user"].toString(), QString("tester"));
        QCOMPARE(messages[0]["auth_mechanism"].toString(), QString("LOGIN"));
        QCOMPARE(withoutMessageId(spool("auth").rawMessage(messages[0])), composedAsReceived(session));
    }

    void twoSendsOnOneConnection()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();
        session.setRecipient(QStringLiteral("second@example.test"));
        session.Send();
        session.Disconnect();

        QCOMPARE(recorder.count("SendSuccesful"), 2);
        QCOMPARE(recorder.failures(), QStringList());
        const QList<QStringList> sessions = spool("plain").sessions(t);
        QCOMPARE(sessions.size(), 1);
        const QString from = "MAIL FROM: <sender@" + t + ".test>";
        QCOMPARE(sessions[0], (QStringList{"EHLO " + t + ".test", from, "RCPT TO: <to@example.test>", "DATA", from,
                                           "RCPT TO: <second@example.test>", "DATA", "QUIT"}));
        QCOMPARE(spool("plain").messages(t, 2).size(), 2);
    }

    // "+" and the other dot-atom characters of a mailbox name need no quoting: the envelope,
    // the server and the To line all carry the address exactly as typed.
    void dotAtomAddressesGoOutAsTyped()
    {
        const QString t = token();
        const QStringList recipients{"anna+verein@example.de", "x!#$%&'*+=?^`{|}~y@example.de"};
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setEmailAddressValidation(1);
        session.setRecipient(recipients.join(';'));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 1);

        const QList<QStringList> sessions = spool("plain").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QVERIFY(sessions[0].contains("RCPT TO: <" + recipients[0] + ">"));
        QVERIFY(sessions[0].contains("RCPT TO: <" + recipients[1] + ">"));
        const QList<QJsonObject> messages = spool("plain").messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["rcpt_tos"].toVariant().toStringList(), recipients);
        QByteArray to;
        QCOMPARE(
            testing::runPython({"-c", "import sys\n"
                                      "from email import message_from_bytes, policy\n"
                                      "message = message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
                                      "print(';'.join(a.addr_spec for a in message['To'].addresses), end='')"},
                               &to, spool("plain").rawMessage(messages[0])),
            0);
        QCOMPARE(QString::fromUtf8(to), recipients.join(';'));
    }

    void sendWithoutConnectClosesItsConnection()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setCcRecipient(QStringLiteral("cc@example.test"));
        session.setBccRecipient(QStringLiteral(" bcc@example.test"));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.count("SendSuccesful"), 1);
        QVERIFY(recorder.events.contains("Status: [eMail CC: cc@example.test]"));
        QVERIFY(recorder.events.contains("Status: [eMail BCC: bcc@example.test]"));
        const QList<QStringList> sessions = spool("plain").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].last(), QString("QUIT"));
        QCOMPARE(spool("plain").messages(t)[0]["rcpt_tos"].toArray().size(), 3);
    }

    void refusedRecipientEndsTheMail()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setRecipient(QStringLiteral("to@example.test;reject550@example.test"));
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();

        QCOMPARE(recorder.failures(),
                 QStringList{"550 5.1.1 <reject550@example.test>: Recipient address rejected: User unknown\r\n\r\n"});
        QCOMPARE(recorder.count("SendSuccesful"), 0);
        const QList<QStringList> sessions = spool("plain").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].mid(1), (QStringList{"MAIL FROM: <sender@" + t + ".test>", "RCPT TO: <to@example.test>",
                                                  "RCPT TO: <reject550@example.test>", "QUIT"}));
    }

    // With PIPELINING the envelope goes out in one write, yet a refusal is reported as in
    // lock-step: the same events in the same order, nothing delivered, and the next Send works.
    void pipelinedRefusalsMatchLockStep_data()
    {
        QTest::addColumn<QString>("blindCopies");
        QTest::addRow("refused RCPT in the middle of a BCC batch")
            << "a@example.test;reject550@example.test;c@example.test";
        QTest::addRow("554 after DATA") << "a@example.test;reject554@example.test";
    }

    void pipelinedRefusalsMatchLockStep()
    {
        QFETCH(QString, blindCopies);
        QStringList events[2];
        const char *kinds[] = {"plain", "pipelining"};
        for (int i = 0; i < 2; ++i) {
            const QString t = token();
            clsSendMail session;
            configureSession(session, port(kinds[i]), t);
            session.setRecipient(QString());
            session.setBccRecipient(blindCopies);
            EventRecorder recorder(session);
            QVERIFY(session.Connect());
            session.Send();
            session.setBccRecipient(QStringLiteral("ok@example.test"));
            session.Send();
            session.Disconnect();
            events[i] = recorder.events;
            QCOMPARE(recorder.failures().size(), 1);
            QCOMPARE(recorder.count("SendSuccesful"), 1);
            const QList<QJsonObject> messages = spool(kinds[i]).messages(t);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0]["rcpt_tos"].toArray(), QJsonArray{"ok@example.test"});
            // Lock-step waits for every reply; pipelined, MAIL and each RCPT had followers waiting.
            const QList<QJsonObject> records = spool(kinds[i]).sessionRecords(t, 2);
            QCOMPARE(records.size(), 2);
            const int recipients = int(blindCopies.count(';')) + 1;
            QCOMPARE(records[0]["ahead"].toInt(), i == 0 ? 0 : 1 + recipients);
        }
        QCOMPARE(events[1], events[0]);
    }

    void pipelinedMailIsDelivered()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("pipelining"), t);
        session.setCcRecipient(QStringLiteral("cc@example.test"));
        session.setBccRecipient(QStringLiteral("bcc1@example.test;bcc2@example.test"));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.events.filter("Status: [eMail"),
                 (QStringList{"Status: [eMail AN: to@example.test]", "Status: [eMail CC: cc@example.test]",
                              "Status: [eMail BCC: bcc1@example.test]", "Status: [eMail BCC: bcc2@example.test]"}));
        const QList<QJsonObject> messages = spool("pipelining").messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["rcpt_tos"].toArray().size(), 4);
        QCOMPARE(withoutMessageId(spool("pipelining").rawMessage(messages[0])), composedAsReceived(session));
        QCOMPARE(spool("pipelining").sessionRecords(t)[0]["ahead"].toInt(), 5);
    }

    // Replies are waited for on the socket itself while they come quickly; the event loop must
    // still get its turn, or a window would freeze for the whole run.
    void eventLoopTurnsDuringARun()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("pipelining"), t);
        EventRecorder recorder(session);
        int turns = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
        tick.start(1);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(session.Connect());
        constexpr int kMails = 150;
        for (int i = 0; i < kMails; ++i) {
            session.setRecipient(QStringLiteral("to%1@example.test").arg(i));
            session.Send();
        }
        session.Disconnect();
        const qint64 ms = elapsed.elapsed();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(spool("pipelining").messages(t).size(), kMails);
        // A turn at least every few milliseconds; half the promised rate is asked for.
        QVERIFY2(turns * 20 >= ms, qPrintable(QStringLiteral("%1 turns in %2 ms").arg(turns).arg(ms)));
    }

    void ehloRefusedFallsBackToHelo()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("ehlo_refused"), t);
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 1);
        const QList<QStringList> sessions = spool("ehlo_refused").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].mid(0, 3),
                 (QStringList{"EHLO " + t + ".test", "HELO " + t + ".test", "MAIL FROM: <sender@" + t + ".test>"}));
    }

    // Every mail carries its own well-formed Message-ID on the sender's domain, as a mail
    // reader's parser sees it.
    void messageIdsAreWellFormedAndUnique()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        QVERIFY(session.Connect());
        session.Send();
        session.setRecipient(QString());
        session.setBccRecipient(QStringLiteral("b1@example.test;b2@example.test"));
        session.Send();
        session.Disconnect();
        const QList<QJsonObject> messages = spool("plain").messages(t, 2);
        QCOMPARE(messages.size(), 2);
        QStringList ids;
        for (const QJsonObject &message : messages) {
            QByteArray output;
            QCOMPARE(testing::runPython({testing::testsDir() + "/mail/check_received.py",
                                         message["file"].toString().chopped(5) + ".eml"},
                                        &output),
                     0);
            const QJsonObject parsed = QJsonDocument::fromJson(output).object();
            QCOMPARE(parsed["message_id_defects"].toInt(-1), 0);
            ids << parsed["message_id"].toString();
            QVERIFY2(QRegularExpression("^<[0-9a-z]+\\.[0-9a-z]+\\.[0-9a-z]+@" + t + "\\.test>$").match(ids.last()).hasMatch(),
                     qPrintable(ids.last()));
            QCOMPARE(spool("plain").rawMessage(message).count("\r\nMessage-ID: "), 1);
        }
        QVERIFY(ids[0] != ids[1]);
    }

    // SASL carries UTF-8: a user name and password with umlauts and "§" log in with LOGIN and PLAIN.
    void utf8Credentials_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mechanism");
        QTest::addRow("LOGIN") << "auth" << "LOGIN";
        QTest::addRow("PLAIN") << "auth_plain_only" << "PLAIN";
    }

    void utf8Credentials()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mechanism);
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp[kind].toInt(), t);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("müller§"));
        session.setPassword(QStringLiteral("Grüße§2026"));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        const QList<QJsonObject> messages = Spool(m_spool, kind).messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["auth_user"].toString(), QStringLiteral("müller§"));
        QCOMPARE(messages[0]["auth_mechanism"].toString(), mechanism);
    }

    void refusedDataCommand()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setRecipient(QStringLiteral("reject554@example.test"));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList{"554 5.5.1 Error: no valid recipients\r\n\r\n"});
        QCOMPARE(spool("plain").sessions(t)[0].last(), QString("QUIT"));
    }

    // LOGIN is found wherever the AUTH line lists it; PLAIN is used when it is the only one.
    void loginMechanism_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mechanism");
        QTest::addColumn<QString>("user");
        QTest::addRow("AUTH LOGIN PLAIN") << "auth"
                                          << "LOGIN"
                                          << "tester";
        QTest::addRow("AUTH PLAIN LOGIN") << "auth_plain_first"
                                          << "LOGIN"
                                          << "tester";
        QTest::addRow("AUTH PLAIN") << "auth_plain_only"
                                    << "PLAIN"
                                    << "tester";
        QTest::addRow("EHLO reply in two writes") << "split_ehlo"
                                                  << "LOGIN"
                                                  << "tester";
        const QString longUser = QString("user-with-a-rather-long-name-%1@example.test").arg(QString(40, 'x'));
        QTest::addRow("credentials longer than 57 characters, LOGIN") << "auth"
                                                                      << "LOGIN" << longUser;
        QTest::addRow("credentials longer than 57 characters, PLAIN") << "auth_plain_only"
                                                                      << "PLAIN" << longUser;
    }

    void loginMechanism()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mechanism);
        QFETCH(QString, user);
        const QString t = token();
        clsSendMail session;
        configureSession(session, port(kind.toLatin1()), t);
        session.setUseAuthentication(true);
        session.setUsername(user);
        session.setPassword("secret-" + user);
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QVERIFY(recorder.events.contains("Status: Host-Login OK!"));
        const QList<QJsonObject> messages = Spool(m_spool, kind).messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["auth_mechanism"].toString(), mechanism);
        QCOMPARE(messages[0]["auth_user"].toString(), user);
    }

    void wrongPasswordFails()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("auth"), t);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("wrong"));
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        // The server's reply, where it came from, and what usually lies behind it.
        QCOMPARE(recorder.failures(),
                 QStringList{QStringLiteral("535 5.7.8 Authentication credentials invalid (127.0.0.1:%1)\r\n"
                                            "Benutzername oder Passwort falsch, oder der Anbieter verlangt ein "
                                            "App-Passwort oder OAuth2\r\n")
                                 .arg(port("auth"))});
        QCOMPARE(recorder.events.last(), QString("Status: Host-Login fehlgeschlagen!"));
    }

    void authParameterOnMailFrom()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("auth_param"), t);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret-tester"));
        session.Send();
        const QList<QStringList> sessions = spool("auth_param").sessions(t);
        QCOMPARE(sessions.size(), 1);
        const QString from = "sender@" + t + ".test";
        QVERIFY(sessions[0].contains("MAIL FROM: <" + from + "> AUTH=" + from));
        QCOMPARE(spool("auth_param").messages(t)[0]["auth_param"].toString(), from);
    }

    void noLoginOffered()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret-tester"));
        EventRecorder recorder(session);
        session.Send();
        QVERIFY(recorder.events.contains("Status: Login wird durch den Host nicht unterstützt, Fortfahren..."));
        QCOMPARE(recorder.count("SendSuccesful"), 1);
    }

    // An attachment arrives byte for byte, and the percentages rise without repeating to 100.
    void attachmentAndProgress()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("daten.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray content;
        for (int i = 0; i < 300000; ++i)
            content += char((i * 7 + i / 251) & 0xFF);
        file.write(content);
        file.close();

        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setAttachment(path);
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        const QList<int> progress = recorder.progress();
        QVERIFY(progress.size() > 3);
        QCOMPARE(progress.last(), 100);
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY2(progress[i] > progress[i - 1],
                     qPrintable(QString("progress %1 after %2").arg(progress[i]).arg(progress[i - 1])));
        QVERIFY(recorder.events.contains("Status: Sende Anlage:  daten.bin..."));

        const QList<QJsonObject> messages = spool("plain").messages(t);
        QCOMPARE(messages.size(), 1);
        const QByteArray raw = spool("plain").rawMessage(messages[0]);
        QCOMPARE(withoutMessageId(raw), composedAsReceived(session));
        QByteArray output;
        const int exitCode = testing::runPython(
            {testing::testsDir() + "/mail/check_received.py", messages[0]["file"].toString().chopped(5) + ".eml"},
            &output);
        QCOMPARE(exitCode, 0);
        const QJsonObject parsed = QJsonDocument::fromJson(output).object();
        QCOMPARE(parsed["bare_line_ends"].toInt(), 0);
        QVERIFY(parsed["longest_line"].toInt() <= 998);
        QCOMPARE(parsed["attachments"].toObject()["daten.bin"].toString(),
                 QString(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }

    void slowGreetingIsAwaited()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("greeting_delay"), t);
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 1);
    }

    // The server ends the connection with 421 after one mail; the next Send connects again.
    void closedByServerThenReconnected()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, port("close421"), t);
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();
        session.Send();
        session.Send();
        session.Disconnect();
        QCOMPARE(recorder.count("SendSuccesful"), 2);
        QCOMPARE(recorder.failures(),
                 QStringList{"421 4.3.2 Service not available, closing transmission channel\r\n\r\n"});
        QCOMPARE(spool("close421").messages(t, 2).size(), 2);
        QCOMPARE(spool("close421").sessions(t, 2).size(), 2);
    }

    // With no server set, the mail exchanger of the local domain is used.
    void mailExchangerWhenNoServerIsSet()
    {
        REQUIRE_SERVER(dns, "dnsmasq");
        QTemporaryFile resolvConf;
        QVERIFY(resolvConf.open());
        const QByteArray nameServer = "nameserver " + dns["address"].toString().toLatin1();
        resolvConf.write(nameServer + "\ndomain loopback.example.test\n");
        resolvConf.flush();
        platform::setResolverConfigurationForTesting(resolvConf.fileName());
        modMXQuery::resetForTesting();

        const QString t = token();
        clsSendMail session;
        configureSession(session, port("plain"), t);
        session.setSMTPHost(QString());
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.events.first(), QString("Status: Performing MX Query"));
        QCOMPARE(session.SMTPHost(), QString("127.0.0.1"));
        QCOMPARE(recorder.count("SendSuccesful"), 1);

        resolvConf.resize(0);
        resolvConf.write(nameServer + "\ndomain nomx.other.test\n");
        resolvConf.flush();
        modMXQuery::resetForTesting();
        clsSendMail lost;
        configureSession(lost, port("plain"), token());
        lost.setSMTPHost(QString());
        EventRecorder lostEvents(lost);
        QVERIFY(!lost.Connect());
        QCOMPARE(lostEvents.failures(), QStringList());
        lost.Send();
        QCOMPARE(lostEvents.failures(), QStringList{"Ungültiger Host Name.\r\n"});
        platform::setResolverConfigurationForTesting(QString());
    }
};

BREVANTO_TEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
