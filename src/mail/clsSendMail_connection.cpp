// Opening the connection: the mail exchanger when no server is set, the POP3 login, the SMTP
// greeting, EHLO or HELO, STARTTLS and the login.
#include "mail/MailSocket.h"
#include "mail/OAuthTokenSource.h"
#include "mail/SaslMechanism.h"
#include "mail/SendMailEncoders.h"
#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "mail/modMXQuery.h"

#include <QCoreApplication>

namespace {

constexpr int kLoginWaitSeconds = 5;

} // namespace

void clsSendMail::setPOP3Port(int value)
{
    if (value < 1 || value > 65535)
        return;
    m_POP3Port = value;
    WriteNumberSetting(QStringLiteral("Pop3Port"), value);
}

QString clsSendMail::MXQuery(const QString &IPDomain)
{
    const QString domain = IPDomain.trimmed();
    emit Status(domain.isEmpty() ? QStringLiteral("Performing MX Query")
                                 : QStringLiteral("Performing MX Query, Domain: ") + domain);
    try {
        return modMXQuery::LookupMX(domain);
    } catch (const modMXQuery::MXQueryError &error) {
        emit Status(error.description());
        return {};
    }
}

bool clsSendMail::OpenConnection()
{
    if (socket().isConnected())
        return true;
    if (!socket().isClosed())
        socket().close();
    if (m_SMTPHost.isEmpty())
        m_SMTPHost = MXQuery(QString());
    if (m_SMTPHost.isEmpty()) {
        AddError(QStringLiteral("Ungültiger Host Name."));
        return false;
    }
    if (m_UsePopAuthentication && !Pop3Login())
        return false;

    m_conv.startConnection();
    m_Aborted = false;
    emit Status(QStringLiteral("Verbindungsaufbau zum SMTP-Server..."));
    if (!ConnectionAttempts(m_SMTPHost, m_SMTPPort, m_SMTPPort == kImplicitTlsSmtpPort, false) ||
        !AwaitReply(SmtpStep::Greeting220, m_ConnectTimeout) || !SmtpHello() || !SmtpLogin())
        return false;
    m_conv.step = SmtpStep::Idle;
    return true;
}

bool clsSendMail::ConnectionAttempts(const QString &host, int port, bool implicitTls, bool pop3)
{
    const auto connected = [this, pop3] {
        return pop3 ? m_conv.pop3 != Pop3Step::Connection : m_conv.step != SmtpStep::Connection;
    };
    for (int attempt = 0; attempt < m_ConnectRetry; ++attempt) {
        if (socket().isClosed())
            socket().connectToServer(host, quint16(port), implicitTls,
                                     pop3 ? ReplyAssembler::Protocol::Pop3 : ReplyAssembler::Protocol::Smtp);
        if (WaitUntil(connected, m_ConnectTimeout, false))
            return true;
        if (m_Aborted)
            return false;
    }
    return true;
}

bool clsSendMail::Pop3Login()
{
    emit Status(QStringLiteral("Verbindungsaufbau zum POP3-Server..."));
    m_Aborted = false;
    if (m_POP3Host.isEmpty()) {
        AddError(QStringLiteral("Ungültiger oder falsche POP3-Host Name"));
        ReportFailure();
        return false;
    }
    m_pop3AccessToken.clear();
    if (m_tokenSource && !TakeAccessToken(false, m_pop3AccessToken))
        return false;
    m_conv.pop3 = Pop3Step::Connection;
    m_conv.pop3XOAuth2 = false;
    m_conv.pop3OAuthChallenge.clear();
    const bool done = ConnectionAttempts(m_POP3Host, m_POP3Port, m_POP3Port == kImplicitTlsPop3Port, true) &&
                      WaitUntil([this] { return m_conv.pop3 == Pop3Step::Done; }, m_ConnectTimeout, false);
    m_conv.pop3 = Pop3Step::Done; // what the closing socket reports no longer counts
    socket().close();
    m_conv.pop3 = Pop3Step::None;
    m_pop3AccessToken.clear();
    QCoreApplication::processEvents();
    if (m_Aborted)
        return false;
    // A login that neither succeeded nor failed in time did not succeed.
    if (!done) {
        ReportTimeout();
        return false;
    }
    emit Status(QStringLiteral("POP3-Anmeldung erfolgreich..."));
    return true;
}

// EHLO on every connection, HELO only for a server that does not know EHLO; STARTTLS whenever
// offered, with or without login, so neither credentials nor mail cross the network in clear.
bool clsSendMail::SmtpHello()
{
    emit Status(QStringLiteral("Initialisiere Kommunikation..."));
    const qsizetype at = m_from.indexOf(QLatin1Char('@'));
    const QByteArray domain = SendMailEncoders::mailBytes(at < 0 ? m_from : m_from.mid(at + 1));
    if (!Ehlo(domain))
        return false;
    if (!m_conv.offered.startTls || socket().isEncrypted())
        return true;
    return StartTls() && Ehlo(domain);
}

// Fills the capabilities from the EHLO reply; a HELO reply announces none.
bool clsSendMail::Ehlo(const QByteArray &domain)
{
    m_conv.offered = {};
    SmtpReply reply;
    if (!Command("EHLO " + domain, SmtpStep::EhloReply, m_ConnectTimeout, &reply))
        return false;
    if (reply.code() != "250")
        return Command("HELO " + domain, SmtpStep::HeloReply, m_ConnectTimeout);
    m_conv.offered = SmtpCapabilities::fromEhloReply(reply);
    return true;
}

// RFC 3207: after the server's "220" the handshake starts at once; nothing the server sent
// before it counts, nor what EHLO announced in the clear.
bool clsSendMail::StartTls()
{
    emit Status(QStringLiteral("Starte verschlüsselte Verbindung..."));
    if (!Command("STARTTLS", SmtpStep::StartTlsReply, m_ConnectTimeout))
        return false;
    m_conv.replies.clear();
    m_conv.offered = {};
    m_conv.step = SmtpStep::TlsHandshake;
    socket().startTls();
    return WaitUntil([this] { return socket().isEncrypted(); }, m_ConnectTimeout, true) && !m_Aborted;
}

bool clsSendMail::SmtpLogin()
{
    if (!m_UseAuthentication)
        return true;
    if (m_tokenSource)
        return OAuthLogin();
    QByteArray command;
    if (m_conv.offered.authLogin) {
        command = "AUTH LOGIN"; // mechanism names are upper case; strict servers refuse "Login"
    } else if (m_conv.offered.authPlain) {
        command = "AUTH PLAIN " + MailSocket::base64Line('\0' + m_Username.toUtf8() + '\0' + m_Password.toUtf8());
    } else {
        emit Status(QStringLiteral("Login wird durch den Host nicht unterstützt, Fortfahren..."));
        return true;
    }
    emit Status(QStringLiteral("Sende Login-Daten..."));
    SmtpReply reply;
    bool accepted = Command(command, SmtpStep::AuthReply, kLoginWaitSeconds, &reply);
    // Each prompt is answered; credentials travel as UTF-8, as today's servers expect (RFC 4954).
    while (accepted && reply.code() == "334") {
        const QString prompt =
            DecodeBase64String(QString::fromLatin1(reply.text.mid(3)).trimmed().remove(QLatin1String("\r\n")));
        QByteArray answer = "*";
        if (prompt.contains(QLatin1String("username"), Qt::CaseInsensitive))
            answer = MailSocket::base64Line(m_Username.toUtf8());
        else if (prompt.contains(QLatin1String("password"), Qt::CaseInsensitive))
            answer = MailSocket::base64Line(m_Password.toUtf8());
        accepted = Command(answer, SmtpStep::AuthReply, kLoginWaitSeconds, &reply);
    }
    if (!accepted) {
        emit Status(QStringLiteral("Host-Login fehlgeschlagen!"));
        return false;
    }
    emit Status(QStringLiteral("Host-Login OK!"));
    return !m_Aborted;
}

bool clsSendMail::TakeAccessToken(bool renew, QString &token)
{
    const OAuthTokenSource::Token got = m_tokenSource->accessToken(renew);
    if (got.error.isEmpty() && !got.accessToken.isEmpty()) {
        token = got.accessToken;
        return true;
    }
    if (got.loginExpired)
        m_failureKind = FailureKind::AuthenticationExpired;
    AddError(got.error.isEmpty()
                 ? QStringLiteral("Es liegt keine OAuth2-Anmeldung vor. Bitte melden Sie sich zuerst an.")
                 : got.error);
    ReportFailure();
    return false;
}

// OAUTHBEARER where offered, else XOAUTH2. A token the server refuses is renewed once and the
// login tried again on the same connection (RFC 4954 allows AUTH again after a failure).
bool clsSendMail::OAuthLogin()
{
    using SaslMechanism::Mechanism;
    const Mechanism mechanism = m_conv.offered.oauthBearer ? Mechanism::OAuthBearer
                                : m_conv.offered.xoauth2   ? Mechanism::XOAuth2
                                                           : Mechanism::None;
    if (mechanism == Mechanism::None) {
        emit Status(QStringLiteral("Login wird durch den Host nicht unterstützt, Fortfahren..."));
        return true;
    }
    emit Status(QStringLiteral("Sende Login-Daten..."));
    const auto failed = [this](const QString &explanation) {
        if (!explanation.isEmpty()) {
            AddError(explanation);
            ReportFailure();
        }
        emit Status(QStringLiteral("Host-Login fehlgeschlagen!"));
        return false;
    };
    for (const bool renew : {false, true}) {
        QString token;
        if (!TakeAccessToken(renew, token))
            return failed({});
        const QByteArray command = "AUTH " + SaslMechanism::name(mechanism) + ' ' +
                                   SaslMechanism::initialResponse(mechanism, m_Username, token, m_SMTPHost, m_SMTPPort);
        SmtpReply reply;
        if (!Command(command, SmtpStep::OAuthReply, kLoginWaitSeconds, &reply))
            return failed({});
        if (reply.code() == "235") {
            emit Status(QStringLiteral("Host-Login OK!"));
            return !m_Aborted;
        }
        SaslMechanism::ErrorChallenge challenge;
        if (reply.code() == "334") {
            challenge = SaslMechanism::readErrorChallenge(reply.text.mid(4));
            if (!Command(SaslMechanism::errorChallengeAnswer(mechanism), SmtpStep::OAuthReply, kLoginWaitSeconds,
                         &reply))
                return failed({});
        }
        if (!renew && challenge.tokenRefused())
            continue;
        return failed(SaslMechanism::explain(challenge, QString::fromUtf8(reply.text)));
    }
    return false;
}
