// Opening the connection: the mail exchanger when no server is set, the POP3 login, the SMTP
// greeting, EHLO or HELO, STARTTLS and the login.
#include "mail/MailSocket.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"
#include "mail/modMXQuery.h"

#include <QCoreApplication>

namespace {

constexpr int kLoginWaitSeconds = 5;
constexpr int kImplicitTlsSmtpPort = 465;
constexpr int kImplicitTlsPop3Port = 995;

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

    m_conv.clearReplyFlags();
    m_Aborted = false;
    emit Status(QStringLiteral("Verbindungsaufbau zum SMTP-Server..."));
    if (!ConnectionAttempts(m_SMTPHost, m_SMTPPort, m_SMTPPort == kImplicitTlsSmtpPort, false))
        return false;
    if (!WaitForFlag(m_conv.ReplyOk, m_ConnectTimeout, false) || !m_conv.Connected) {
        if (!m_Aborted)
            ReportTimeout();
        return false;
    }
    return SmtpHello() && SmtpLogin();
}

bool clsSendMail::ConnectionAttempts(const QString &host, int port, bool implicitTls, bool pop3)
{
    m_conv.Closing = false;
    for (int attempt = 0; attempt < m_ConnectRetry; ++attempt) {
        if (socket().isConnected() && !implicitTls) {
            m_conv.Connected = true;
            return true;
        }
        if (socket().isClosed())
            socket().connectToServer(host, quint16(port), implicitTls,
                                     pop3 ? ReplyAssembler::Protocol::Pop3 : ReplyAssembler::Protocol::Smtp);
        if (WaitForFlag(m_conv.Connected, m_ConnectTimeout, false))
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
    m_conv.Connected = false;
    m_conv.Pop3Done = false;
    m_conv.pop3Step = ConversationState::Pop3Step::Greeting;
    if (m_POP3Host.isEmpty()) {
        AddError(QStringLiteral("Ungültiger oder falsche POP3-Host Name"));
        ReportFailure();
        return false;
    }
    m_conv.Pop3Mode = true;
    const bool done = ConnectionAttempts(m_POP3Host, m_POP3Port, m_POP3Port == kImplicitTlsPop3Port, true) &&
                      WaitForFlag(m_conv.Pop3Done, m_ConnectTimeout, false);
    m_conv.Closing = true;
    socket().close();
    m_conv.Pop3Mode = false;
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
    if (m_conv.EhloRefused) {
        m_conv.forgetCapabilities();
        const bool answered = Command("HELO " + domain, m_conv.ReplyOk, m_ConnectTimeout);
        m_conv.forgetCapabilities(); // a HELO reply announces nothing
        return answered;
    }
    if (m_conv.StartTlsOffered && !socket().isEncrypted()) {
        if (!StartTls())
            return false;
        // What the server said before the handshake no longer counts.
        m_conv.forgetCapabilities();
        return Ehlo(domain);
    }
    return true;
}

bool clsSendMail::Ehlo(const QByteArray &domain)
{
    m_conv.EhloRefused = false;
    m_conv.AwaitingHello = true;
    const bool answered = Command("EHLO " + domain, m_conv.ReplyOk, m_ConnectTimeout);
    m_conv.AwaitingHello = false;
    return answered;
}

bool clsSendMail::StartTls()
{
    emit Status(QStringLiteral("Starte verschlüsselte Verbindung..."));
    if (!Command("STARTTLS", m_conv.ReplyOk, m_ConnectTimeout))
        return false;
    m_conv.Encrypted = false;
    socket().startTls();
    return WaitForFlag(m_conv.Encrypted, m_ConnectTimeout, true) && !m_Aborted;
}

bool clsSendMail::SmtpLogin()
{
    if (!m_UseAuthentication)
        return true;
    QByteArray command;
    if (m_conv.AuthLoginOffered) {
        command = "AUTH LOGIN"; // mechanism names are upper case; strict servers refuse "Login"
    } else if (m_conv.AuthPlainOffered) {
        command = "AUTH PLAIN " + MailSocket::base64Line('\0' + m_Username.toUtf8() + '\0' + m_Password.toUtf8());
    } else {
        emit Status(QStringLiteral("Login wird durch den Host nicht unterstützt, Fortfahren..."));
        return true;
    }
    emit Status(QStringLiteral("Sende Login-Daten..."));
    m_conv.AuthAccepted = false;
    socket().sendLine(command);
    if (!WaitForFlag(m_conv.AuthAccepted, kLoginWaitSeconds, true)) {
        emit Status(QStringLiteral("Host-Login fehlgeschlagen!"));
        return false;
    }
    emit Status(QStringLiteral("Host-Login OK!"));
    return !m_Aborted;
}
