#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"
#include "mail/OAuthCodeFlow.h"
#include "mail/OAuthDeviceFlow.h"
#include "mail/OAuthTokens.h"
#include "mail/SaslMechanism.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

// Hands out the tokens of an OAuthTokens and remembers each, so no test forgets one in its scan.
class RecordingTokens : public OAuthTokenSource {
public:
    explicit RecordingTokens(OAuthTokens &tokens) : m_tokens(tokens) {}
    Token accessToken(bool renew) override
    {
        Token token = m_tokens.accessToken(renew || std::exchange(renewNow, false));
        secrets << token.accessToken << m_tokens.refreshToken();
        return token;
    }
    bool expiresSoon() const override { return renewNow || m_tokens.expiresSoon(); }
    QStringList secrets;
    // Makes the next mail renew the token, as when it runs out.
    bool renewNow = false;

private:
    OAuthTokens &m_tokens;
};

// Fails when any secret shows in the texts (the protocol a user sees, the failures).
void verifyNoSecret(const QStringList &texts, QStringList secrets)
{
    secrets.removeAll(QString());
    QVERIFY(!secrets.isEmpty());
    const QString all = texts.join(QLatin1Char('\n'));
    for (const QString &secret : std::as_const(secrets))
        QVERIFY2(!all.contains(secret), "a token shows in the protocol");
}

} // namespace

// OAuth2 logins against a local provider whose mail servers accept only the tokens it issued.
class tst_oauth : public QObject {
    Q_OBJECT
    QJsonObject m_server;
    QNetworkAccessManager m_http;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server["http"].toInt()); }

    OAuthProvider provider(const QString &clientId = {}) const
    {
        OAuthProvider provider;
        provider.kind = OAuthProvider::Kind::Other;
        provider.authorizationUrl = base() + QStringLiteral("/authorize");
        provider.tokenUrl = base() + QStringLiteral("/token");
        provider.deviceUrl = base() + QStringLiteral("/device");
        provider.scope = QStringLiteral("smtp.send offline_access");
        provider.clientId = clientId.isEmpty() ? m_server["client_id"].toString() : clientId;
        return provider;
    }

    QNetworkReply *request(const QString &method, const QString &path, const QUrlQuery &form = {})
    {
        QNetworkRequest request(QUrl(base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        return method == QLatin1String("POST") ? m_http.post(request, form.query(QUrl::FullyEncoded).toUtf8())
                                               : m_http.get(request);
    }

    void control(const QString &name, const QString &value)
    {
        QNetworkReply *reply = request(QStringLiteral("POST"), QStringLiteral("/control"), QUrlQuery{{name, value}});
        QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(5000) || reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
    }

    // The browser: fetches the provider's page and follows its redirect back to the program.
    OAuthCodeFlow::Browser browser()
    {
        return [this](const QUrl &url) {
            QNetworkReply *reply = m_http.get(QNetworkRequest(url));
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            return true;
        };
    }

    // Logs in through the browser and gives the tokens.
    OAuthGrant login(const QString &clientId = {}) { return OAuthCodeFlow::login(provider(clientId), browser(), 30); }

    QList<QJsonObject> records(const QString &file) const
    {
        QFile lines(m_server["folder"].toString() + QLatin1Char('/') + file);
        QList<QJsonObject> records;
        if (lines.open(QIODevice::ReadOnly)) {
            while (!lines.atEnd())
                records << QJsonDocument::fromJson(lines.readLine()).object();
        }
        return records;
    }

    QList<QJsonObject> messagesFrom(const QString &token) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &message : records(QStringLiteral("smtp_messages.jsonl"))) {
            if (message["from"].toString().contains(token))
                found << message;
        }
        return found;
    }

    void configure(clsSendMail &session, const char *port, const QString &token, OAuthTokenSource &tokens)
    {
        configureSession(session, m_server[QLatin1String(port)].toInt(), token);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("anna,x=y@oauth.test"));
        session.setOAuthTokenSource(&tokens);
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER(server, "oauth");
        m_server = server;
    }

    void saslResponses_data()
    {
        QTest::addColumn<SaslMechanism::Mechanism>("mechanism");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("XOAUTH2") << SaslMechanism::Mechanism::XOAuth2
                                 << QByteArray("user=a,b=c@x.de\x01"
                                               "auth=Bearer tok\x01\x01");
        // The GS2 header escapes "," and "=" of the name (RFC 5801).
        QTest::addRow("OAUTHBEARER") << SaslMechanism::Mechanism::OAuthBearer
                                     << QByteArray("n,a=a=2Cb=3Dc@x.de,\x01host=smtp.x.de\x01port=587\x01"
                                                   "auth=Bearer tok\x01\x01");
    }
    void saslResponses()
    {
        QFETCH(SaslMechanism::Mechanism, mechanism);
        QFETCH(QByteArray, expected);
        const QByteArray response = SaslMechanism::initialResponse(mechanism, QStringLiteral("a,b=c@x.de"),
                                                                   QStringLiteral("tok\r\n"), "smtp.x.de", 587);
        QVERIFY(!response.contains('\n'));
        QCOMPARE(QByteArray::fromBase64(response), expected);
    }

    void errorChallengeIsExplainedInGerman()
    {
        const QByteArray json = R"({"status":"400","schemes":"Bearer","scope":"https://mail.google.com/"})";
        const SaslMechanism::ErrorChallenge challenge = SaslMechanism::readErrorChallenge(json.toBase64());
        QVERIFY(!challenge.tokenRefused());
        const QString text =
            SaslMechanism::explain(challenge, QStringLiteral("535 5.7.8 Username and Password not accepted\r\n"));
        QVERIFY2(text.startsWith(QStringLiteral("Der Server hat die Anmeldung mit OAuth2 abgelehnt.")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Status 400")));
        QVERIFY(text.contains(QStringLiteral("https://mail.google.com/")));
        QVERIFY(text.endsWith(QStringLiteral("Antwort des Servers: 535 5.7.8 Username and Password not accepted")));
        QVERIFY(SaslMechanism::readErrorChallenge(R"({"status":"401"})"_qba.toBase64()).tokenRefused());
    }

    // PKCE is checked by the provider: a login without the verifier matching the challenge
    // gets no token.
    void browserLoginWithPkce()
    {
        const OAuthGrant grant = login();
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        QVERIFY(!grant.refreshToken.isEmpty());
        QVERIFY(grant.expiresIn > 3000);
        // The refresh token gives new tokens; the provider rotates it.
        OAuthTokens tokens(provider());
        QString kept;
        tokens.setRefreshTokenKeeper([&kept](const QString &token) { kept = token; });
        tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
        const OAuthTokenSource::Token renewed = tokens.accessToken(true);
        QVERIFY2(renewed.error.isEmpty(), qPrintable(renewed.error));
        QVERIFY(renewed.accessToken != grant.accessToken);
        QVERIFY(!kept.isEmpty() && kept != grant.refreshToken);
    }

    void wrongClientIdGivesTheProvidersReason_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addRow("browser") << "browser";
        QTest::addRow("device") << "device";
        QTest::addRow("renewal") << "renewal";
    }
    void wrongClientIdGivesTheProvidersReason()
    {
        QFETCH(QString, flow);
        const QString wrong = QStringLiteral("00000000-falsche-id");
        QString error;
        if (flow == QLatin1String("browser")) {
            error = login(wrong).error;
        } else if (flow == QLatin1String("device")) {
            OAuthDeviceFlow device(provider(wrong));
            error = device.run().error;
        } else {
            const OAuthGrant grant = login();
            QVERIFY2(grant.ok(), qPrintable(grant.error));
            OAuthTokens tokens(provider(wrong));
            tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
            const OAuthTokenSource::Token token = tokens.accessToken(true);
            QVERIFY(!token.loginExpired);
            error = token.error;
        }
        QVERIFY2(error.contains(QStringLiteral("Client-ID")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("Grund des Anbieters:")) &&
                     error.contains(QStringLiteral("AADSTS700016")) && error.contains(wrong),
                 qPrintable(error));
    }

    void deviceLogin_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("granted");
        QTest::addRow("approved") << "approve" << true;
        QTest::addRow("declined") << "deny" << false;
    }
    void deviceLogin()
    {
        QFETCH(QString, answer);
        QFETCH(bool, granted);
        OAuthDeviceFlow device(provider());
        QString shownCode;
        QUrl shownLink;
        // The user enters the code on the other device after a while: the flow polls meanwhile.
        connect(&device, &OAuthDeviceFlow::codeReady, this, [&](const QString &code, const QUrl &link, const QUrl &) {
            shownCode = code;
            shownLink = link;
            QTimer::singleShot(2500, this, [this, code, answer] {
                QNetworkReply *reply =
                    request(QStringLiteral("GET"), QStringLiteral("/device?user_code=%1&answer=%2").arg(code, answer));
                connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            });
        });
        const OAuthGrant grant = device.run();
        QVERIFY(!shownCode.isEmpty());
        QCOMPARE(shownLink, QUrl(base() + QStringLiteral("/device")));
        QCOMPARE(grant.ok(), granted);
        if (granted)
            QVERIFY(!grant.refreshToken.isEmpty());
        else
            QVERIFY2(grant.error.startsWith(QStringLiteral("Die Anmeldung wurde abgelehnt.")), qPrintable(grant.error));
    }

    // OAUTHBEARER where the server offers it, XOAUTH2 where that is all it offers.
    void smtpLogin_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("mechanism");
        QTest::addRow("OAUTHBEARER") << "smtp"
                                     << "OAUTHBEARER";
        QTest::addRow("XOAUTH2 only") << "smtp_xoauth2"
                                      << "XOAUTH2";
    }
    void smtpLogin()
    {
        QFETCH(QString, port);
        QFETCH(QString, mechanism);
        const OAuthGrant grant = login();
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
        RecordingTokens recording(tokens);
        clsSendMail session;
        const QString token = QStringLiteral("login") + mechanism.toLower();
        configure(session, port.toLatin1(), token, recording);
        EventRecorder events(session);
        session.Send();
        QCOMPARE(events.failures(), QStringList());
        QCOMPARE(events.count(QStringLiteral("SendSuccesful")), 1);
        QCOMPARE(messagesFrom(token).size(), 1);
        const QJsonObject last = records(QStringLiteral("logins.jsonl")).last();
        QCOMPARE(last["mechanism"].toString(), mechanism);
        QCOMPARE(last["user"].toString(), QStringLiteral("anna,x=y@oauth.test"));
        QVERIFY(last["ok"].toBool());
        verifyNoSecret(events.events, recording.secrets);
    }

    // A token the server no longer takes is renewed and the login tried once more.
    void refusedTokenIsRenewed()
    {
        const OAuthGrant grant = login();
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(QStringLiteral("at-not-issued-by-this-provider"), grant.refreshToken, 3600);
        RecordingTokens recording(tokens);
        clsSendMail session;
        configure(session, "smtp", QStringLiteral("renewed"), recording);
        EventRecorder events(session);
        session.Send();
        QCOMPARE(events.failures(), QStringList());
        QCOMPARE(messagesFrom(QStringLiteral("renewed")).size(), 1);
        const QList<QJsonObject> logins = records(QStringLiteral("logins.jsonl"));
        QVERIFY(!logins[logins.size() - 2]["ok"].toBool());
        QVERIFY(logins.last()["ok"].toBool());
        verifyNoSecret(events.events, recording.secrets);
    }

    // A server that refuses even the renewed token: the reason reaches the user in German.
    void refusedLoginIsExplained()
    {
        control(QStringLiteral("access_lifetime"), QStringLiteral("0"));
        const OAuthGrant grant = login();
        control(QStringLiteral("access_lifetime"), QStringLiteral("3600"));
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(grant.accessToken, QStringLiteral("rt-unknown"), 3600);
        clsSendMail session;
        configure(session, "smtp", QStringLiteral("refused"), tokens);
        EventRecorder events(session);
        QVERIFY(!session.Connect());
        QCOMPARE(events.failures().size(), 1);
        const QString failure = events.failures().first();
        // The renewal fails: the provider revoked the refresh token.
        QVERIFY2(failure.contains(QStringLiteral("Bitte melden Sie sich erneut an.")), qPrintable(failure));
        QCOMPARE(session.LastFailureKind(), clsSendMail::FailureKind::AuthenticationExpired);
    }

    // Tokens live two seconds here: a run of 200 mails outlives them, and not one mail may
    // fail for it.
    void tokenRunsOutDuringTheRun()
    {
        control(QStringLiteral("access_lifetime"), QStringLiteral("2"));
        const OAuthGrant grant = login();
        control(QStringLiteral("access_lifetime"), QStringLiteral("2"));
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
        RecordingTokens recording(tokens);
        clsSendMail session;
        configure(session, "smtp", QStringLiteral("longrun"), recording);
        EventRecorder events(session);
        const int loginsBefore = int(records(QStringLiteral("logins.jsonl")).size());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(session.Connect());
        for (int i = 0; i < 200; ++i) {
            session.setRecipient(QStringLiteral("empfaenger%1@example.test").arg(i));
            session.Send();
            // Slow enough that tokens run out while the run goes on.
            QTest::qWait(12);
        }
        session.Disconnect();
        control(QStringLiteral("access_lifetime"), QStringLiteral("3600"));
        QCOMPARE(events.failures(), QStringList());
        QCOMPARE(events.count(QStringLiteral("SendSuccesful")), 200);
        QCOMPARE(messagesFrom(QStringLiteral("longrun")).size(), 200);
        QVERIFY2(clock.elapsed() > 2000, "the run ended before its first token ran out");
        const QList<QJsonObject> logins = records(QStringLiteral("logins.jsonl")).mid(loginsBefore);
        QVERIFY(logins.size() >= 2);
        for (const QJsonObject &entry : logins)
            QVERIFY(entry["ok"].toBool());
        verifyNoSecret(events.events, recording.secrets);
    }

    // The provider revoked the login during the run: the next mail is not sent and the failure
    // says that a new login is needed, not that a recipient refused.
    void revokedLoginStopsBeforeTheNextMail()
    {
        control(QStringLiteral("access_lifetime"), QStringLiteral("1"));
        const OAuthGrant grant = login();
        control(QStringLiteral("access_lifetime"), QStringLiteral("3600"));
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
        clsSendMail session;
        configure(session, "smtp", QStringLiteral("revoked"), tokens);
        EventRecorder events(session);
        QVERIFY(session.Connect());
        session.Send();
        QCOMPARE(messagesFrom(QStringLiteral("revoked")).size(), 1);
        control(QStringLiteral("revoke"), QStringLiteral("all"));
        QTest::qWait(1100);
        session.Send();
        session.Disconnect();
        QCOMPARE(messagesFrom(QStringLiteral("revoked")).size(), 1);
        QCOMPARE(events.failures().size(), 1);
        QVERIFY2(events.failures().first().contains(QStringLiteral("Bitte melden Sie sich erneut an.")),
                 qPrintable(events.failures().first()));
        QCOMPARE(session.LastFailureKind(), clsSendMail::FailureKind::AuthenticationExpired);
    }

    // The provider revokes the login in the middle of a run: the run stops, the mails not yet
    // sent wait in the journal, and not one counts as refused. No token reaches the journal.
    void revokedLoginStopsTheRun()
    {
        const OAuthGrant grant = login();
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
        RecordingTokens recording(tokens);
        clsSendMail session;
        session.setOAuthTokenSource(&recording);
        RunEngine engine(&session);
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        QStringList failures;
        connect(&engine, &RunEngine::mailFailed, this, [&](const QString &text) { failures << text; });
        int sent = 0;
        connect(&engine, &RunEngine::mailSent, this, [&] {
            if (++sent == 3) {
                control(QStringLiteral("revoke"), QStringLiteral("all"));
                recording.renewNow = true;
            }
        });
        RunDescription description;
        for (int i = 0; i < 6; ++i)
            description.recipients << QStringLiteral("leser%1@example.de").arg(i);
        description.subject = QStringLiteral("Rundbrief");
        description.message = QStringLiteral("Hallo,\r\nein Rundbrief.\r\n");
        description.from = QStringLiteral("absender@enginerevoked.example.de");
        description.smtpHost = QStringLiteral("127.0.0.1");
        description.smtpPort = m_server["smtp"].toInt();
        description.useAuthentication = true;
        description.username = QStringLiteral("anna@oauth.test");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
        RunEngine::Report report;
        {
            DeliveryJournal journal(path);
            report = engine.start(description, journal);
        }
        QVERIFY(report.connected);
        QCOMPARE(report.sent, 3);
        QCOMPARE(report.refused, 0);
        QCOMPARE(report.refusedTemporary, 0);
        QCOMPARE(report.open, 3);
        QCOMPARE(messagesFrom(QStringLiteral("enginerevoked")).size(), 3);
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("Bitte melden Sie sich erneut an.")),
                 qPrintable(failures.first()));
        QCOMPARE(session.LastFailureKind(), clsSendMail::FailureKind::AuthenticationExpired);
        QByteArray stored;
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files)) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            stored += file.readAll();
        }
        QVERIFY(stored.contains("leser5@example.de"));
        QStringList secrets = recording.secrets;
        secrets.removeAll(QString());
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(!stored.contains(secret.toLatin1()), "a token shows in the journal");
        verifyNoSecret(protocol + failures, recording.secrets);
    }

    void pop3LoginWithXOAuth2_data()
    {
        QTest::addColumn<bool>("validToken");
        QTest::addRow("token issued") << true;
        QTest::addRow("token refused") << false;
    }
    void pop3LoginWithXOAuth2()
    {
        QFETCH(bool, validToken);
        const OAuthGrant grant = login();
        QVERIFY2(grant.ok(), qPrintable(grant.error));
        OAuthTokens tokens(provider());
        tokens.setTokens(validToken ? grant.accessToken : QStringLiteral("at-not-issued-by-this-provider"),
                         grant.refreshToken, grant.expiresIn);
        RecordingTokens recording(tokens);
        clsSendMail session;
        configure(session, "smtp", QStringLiteral("popfirst"), recording);
        session.setUsePopAuthentication(true);
        session.setPOP3Host(QStringLiteral("127.0.0.1"));
        session.setPOP3Port(m_server["pop3"].toInt());
        EventRecorder events(session);
        const int loginsBefore = int(records(QStringLiteral("logins.jsonl")).size());
        session.Send();
        const QJsonObject pop3 = records(QStringLiteral("logins.jsonl")).value(loginsBefore);
        QCOMPARE(pop3["protocol"].toString(), QStringLiteral("pop3"));
        QCOMPARE(pop3["mechanism"].toString(), QStringLiteral("XOAUTH2"));
        QCOMPARE(pop3["ok"].toBool(), validToken);
        if (validToken) {
            QCOMPARE(events.failures(), QStringList());
            QVERIFY(events.events.contains(QStringLiteral("Status: POP3-Anmeldung erfolgreich...")));
        } else {
            QCOMPARE(events.failures().size(), 1);
            const QString failure = events.failures().first();
            QVERIFY2(failure.startsWith(QStringLiteral("Der Server hat die Anmeldung mit OAuth2 abgelehnt. Das "
                                                       "Zugangstoken ist abgelaufen oder ungültig. (Status 401")),
                     qPrintable(failure));
            QVERIFY(failure.contains(QStringLiteral("Antwort des Servers: -ERR [AUTH] Invalid token")));
        }
        verifyNoSecret(events.events, recording.secrets);
    }
};

BREVANTO_TEST_MAIN(tst_oauth)
#include "tst_oauth.moc"
