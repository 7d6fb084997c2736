#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"

#include <QFile>
#include <QJsonArray>

// TLS (STARTTLS, STLS, TLS from the start) and the POP3 login before sending, against aiosmtpd
// and Dovecot. The servers' certificate is trusted by the sessions of this test only.
class TestTlsPop3 : public QObject {
    Q_OBJECT

    QJsonObject m_smtp, m_pop;
    int m_case = 0;

    QString token() { return QStringLiteral("tls%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_case); }
    Spool spool(const char *kind) const { return Spool(m_smtp["spool"].toString(), QLatin1String(kind)); }
    static QList<QSslCertificate> certificate(const QJsonObject &server)
    {
        return QSslCertificate::fromPath(server["cert"].toString());
    }
    static void login(clsSendMail &session)
    {
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret-tester"));
    }
    // Dovecot's log lines written since `from`.
    static QString logSince(const QString &path, qint64 from)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(from);
        return QString::fromUtf8(file.readAll());
    }
    static qint64 logSize(const QString &path) { return QFileInfo(path).size(); }
    void popBeforeSmtp(clsSendMail &session, const char *popInstance, const QString &password = "secret")
    {
        session.setUsePopAuthentication(true);
        session.setPOP3Host(QStringLiteral("127.0.0.1"));
        session.setPOP3Port(m_pop[QLatin1String(popInstance)].toInt());
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(password);
    }

private slots:
    void initTestCase()
    {
        m_smtp = serverState(QStringLiteral("smtp"));
        m_pop = serverState(QStringLiteral("dovecot"));
        if (m_smtp.isEmpty() || m_pop.isEmpty())
            QFAIL("the aiosmtpd and Dovecot test servers are not running: run this test through ctest "
                  "(fixtures server_smtp, server_dovecot)");
        QVERIFY(!certificate(m_smtp).isEmpty());
    }

    void startTlsBeforeLogin()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["starttls"].toInt(), t);
        login(session);
        session.addCaCertificates(certificate(m_smtp));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        QVERIFY(recorder.events.contains("Status: Starte verschlüsselte Verbindung..."));
        const QList<QStringList> sessions = spool("starttls").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].mid(0, 4),
                 (QStringList{"EHLO " + t + ".test", "STARTTLS", "EHLO " + t + ".test", "AUTH LOGIN"}));
        const QList<QJsonObject> messages = spool("starttls").messages(t);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0]["tls"].toBool());
        QCOMPARE(messages[0]["auth_user"].toString(), QString("tester"));
    }

    // Mail without login is encrypted too whenever the server offers STARTTLS.
    void startTlsWithoutLogin()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["starttls_open"].toInt(), t);
        session.addCaCertificates(certificate(m_smtp));
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        const QList<QStringList> sessions = spool("starttls_open").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].mid(0, 4), (QStringList{"EHLO " + t + ".test", "STARTTLS", "EHLO " + t + ".test",
                                                     "MAIL FROM: <sender@" + t + ".test>"}));
        const QList<QJsonObject> messages = spool("starttls_open").messages(t);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0]["tls"].toBool());
    }

    // A certificate the system does not trust ends the run before any credential is sent.
    void untrustedCertificateStopsStartTls()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["starttls"].toInt(), t);
        login(session);
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures().size(), 1);
        QVERIFY2(recorder.failures()[0].startsWith("Das Zertifikat des Servers ist nicht vertrauenswürdig"),
                 qPrintable(recorder.failures()[0]));
        QCOMPARE(recorder.count("SendSuccesful"), 0);
        const QList<QStringList> sessions = spool("starttls").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0], (QStringList{"EHLO " + t + ".test", "STARTTLS"}));
    }

    void tlsFromTheStartOnPort465_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addRow("trusted") << true;
        QTest::addRow("untrusted") << false;
    }

    void tlsFromTheStartOnPort465()
    {
        QFETCH(bool, trusted);
        const QString t = token();
        clsSendMail session;
        configureSession(session, 465, t);
        session.setSMTPHost(m_smtp["implicit_tls_host"].toString());
        login(session);
        if (trusted)
            session.addCaCertificates(certificate(m_smtp));
        EventRecorder recorder(session);
        session.Send();
        if (trusted) {
            QCOMPARE(recorder.failures(), QStringList());
            const QList<QJsonObject> messages = spool("implicit_tls").messages(t);
            QCOMPARE(messages.size(), 1);
            QVERIFY(messages[0]["tls"].toBool());
        } else {
            QCOMPARE(recorder.failures().size(), 1);
            QVERIFY(recorder.failures()[0].startsWith("Das Zertifikat des Servers ist nicht vertrauenswürdig"));
        }
    }

    // The whole run with POP3 login and SMTP login, as both servers saw it.
    void popBeforeSmtpWholeRun()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["auth"].toInt(), t);
        popBeforeSmtp(session, "plain");
        session.setUseAuthentication(true);
        const QString popLog = m_pop["plain_log"].toString();
        const qint64 logStart = logSize(popLog);
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();
        session.Disconnect();

        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(
            recorder.events.filter(QRegularExpression("^(Status|Send)")),
            (QStringList{"Status: Verbindungsaufbau zum POP3-Server...", "Status: POP3-Anmeldung erfolgreich...",
                         "Status: Verbindungsaufbau zum SMTP-Server...", "Status: Initialisiere Kommunikation...",
                         "Status: Sende Login-Daten...", "Status: Host-Login OK!",
                         "Status: Sende Information über Absender...", "Status: Sende Informationen über Empfänger...",
                         "Status: [eMail AN: to@example.test]", "Status: Sende Nachricht...",
                         "Status: Übertragung komplett...", "SendSuccesful", "Status: Verbindung beenden..."}));
        QTRY_VERIFY(logSince(popLog, logStart).contains("Login: user=<tester>, method=PLAIN"));
        const QList<QJsonObject> messages = spool("auth").messages(t);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0]["auth_user"].toString(), QString("tester"));
        for (const QString &event : recorder.events)
            QVERIFY2(!event.contains("secret"), qPrintable(event));
    }

    // USER and PASS carry UTF-8, as Dovecot expects.
    void popUtf8Login()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), t);
        popBeforeSmtp(session, "plain", QStringLiteral("Grüße§2026"));
        session.setUsername(QStringLiteral("müller§"));
        const QString popLog = m_pop["plain_log"].toString();
        const qint64 logStart = logSize(popLog);
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Disconnect();
        QCOMPARE(recorder.failures(), QStringList());
        QTRY_VERIFY(logSince(popLog, logStart).contains("Login: user=<müller§>, method=PLAIN"));
    }

    void popWrongPassword()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), t);
        popBeforeSmtp(session, "wrong", QStringLiteral("wrong"));
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures(),
                 QStringList{QStringLiteral("-ERR [AUTH] Authentication failed. (127.0.0.1:%1)\r\nBenutzername oder "
                                            "Passwort falsch, oder der Anbieter verlangt ein App-Passwort oder "
                                            "OAuth2\r\n")
                                 .arg(m_pop["wrong"].toInt())});
        QVERIFY(!recorder.events.contains("Status: POP3-Anmeldung erfolgreich..."));
        QVERIFY(!recorder.events.contains("Status: Verbindungsaufbau zum SMTP-Server..."));
    }

    void popStls_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("fromTheStart");
        QTest::addRow("STLS, trusted") << true << false;
        QTest::addRow("STLS, untrusted") << false << false;
        QTest::addRow("port 995, trusted") << true << true;
        QTest::addRow("port 995, untrusted") << false << true;
    }

    void popStls()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, fromTheStart);
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), t);
        popBeforeSmtp(session, "tls");
        if (fromTheStart) {
            session.setPOP3Host(m_pop["pop3s_host"].toString());
            session.setPOP3Port(995);
        }
        if (trusted)
            session.addCaCertificates(certificate(m_pop));
        const QString popLog = m_pop["tls_log"].toString();
        const qint64 logStart = logSize(popLog);
        EventRecorder recorder(session);
        const bool connected = session.Connect();
        session.Disconnect();
        QCOMPARE(connected, trusted);
        if (trusted) {
            QCOMPARE(recorder.failures(), QStringList());
            QTRY_VERIFY(
                logSince(popLog, logStart).contains(QRegularExpression("Login: user=<tester>, method=PLAIN.*TLS")));
        } else {
            QCOMPARE(recorder.failures().size(), 1);
            QVERIFY2(recorder.failures()[0].startsWith("Das Zertifikat des Servers ist nicht vertrauenswürdig"),
                     qPrintable(recorder.failures()[0]));
            QTest::qWait(300);
            QVERIFY(!logSince(popLog, logStart).contains("Login: user=<tester>"));
        }
    }

    // A POP3 server that takes the connection and never answers is a failure, not a login.
    void popTimeout()
    {
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), token());
        popBeforeSmtp(session, "plain");
        session.setPOP3Port(m_smtp["silent"].toInt());
        session.setConnectTimeout(1);
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures(), QStringList{"Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht.\r\n"});
        QVERIFY(!recorder.events.contains("Status: POP3-Anmeldung erfolgreich..."));
    }

    void popWithoutHost()
    {
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), token());
        session.setUsePopAuthentication(true);
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures(), QStringList{"Ungültiger oder falsche POP3-Host Name\r\n"});
    }
};

BREVANTO_TEST_MAIN(TestTlsPop3)
#include "tst_tls_pop3.moc"
