// The error list, its report and the checks that start every Send.
#include "mail/MailComposer.h"
#include "mail/clsSendMail.h"

#include <QScopeGuard>

namespace {

constexpr qsizetype kMaxRecipients = 100;

// A list of names follows its list of addresses; an empty address list leaves the names alone.
void fitNamesToAddresses(QStringList &names, const QStringList &addresses)
{
    if (!addresses.isEmpty())
        names.resize(addresses.size());
}

// Steps of opening a connection: a failure there is the server's, and names it.
bool isConnecting(SmtpStep step)
{
    switch (step) {
    case SmtpStep::Connection:
    case SmtpStep::Greeting220:
    case SmtpStep::EhloReply:
    case SmtpStep::HeloReply:
    case SmtpStep::StartTlsReply:
    case SmtpStep::TlsHandshake:
    case SmtpStep::AuthReply:
        return true;
    default:
        return false;
    }
}

QString hostAndPort(const QString &host, int port)
{
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
           QString::number(port);
}

} // namespace

// A failure while connecting says which server it came from, and a refused login what the
// user can do about it, beside the server's own words.
QString clsSendMail::FailureText(const QString &message) const
{
    const bool pop3 = m_conv.pop3 != Pop3Step::None && m_conv.pop3 != Pop3Step::Done;
    if (!pop3 && !isConnecting(m_conv.step))
        return message;
    const QString host = pop3 ? m_POP3Host : m_SMTPHost;
    // A server's reply comes with its line end; the place goes on the same line.
    QString text = message;
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (!host.isEmpty())
        text += QStringLiteral(" (") + hostAndPort(host, pop3 ? m_POP3Port : m_SMTPPort) + QLatin1Char(')');
    const bool refusedLogin = pop3 ? m_conv.pop3 == Pop3Step::Password || m_conv.pop3 == Pop3Step::User
                                   : m_conv.step == SmtpStep::AuthReply && message.startsWith(QLatin1Char('5'));
    if (refusedLogin)
        text += QStringLiteral("\r\nBenutzername oder Passwort falsch, oder der Anbieter verlangt ein App-Passwort "
                               "oder OAuth2");
    return text;
}

void clsSendMail::AddError(const QString &message)
{
    if (!m_Errors.contains(message))
        m_Errors.append(message);
}

void clsSendMail::RemoveError(const QString &message)
{
    m_Errors.removeOne(message);
}

void clsSendMail::ReportFailure()
{
    QString explanation;
    for (const QString &message : std::as_const(m_Errors))
        explanation += FailureText(message) + QLatin1String("\r\n");
    m_failedStep = m_awaited;
    emit SendFailed(explanation);
    CloseConnection();
    m_Aborted = true;
    m_Errors.clear();
}

bool clsSendMail::CheckBeforeSend(const PreparedMailing &mailing, const MailRecipient &recipient)
{
    if (mailing.from.isEmpty())
        AddError(QStringLiteral("Fehlende oder falsche Absender-eMail-Adresse."));
    // Any encode type but MIME sends plain text, which cannot carry HTML.
    if (mailing.asHtml && mailing.encodeType != 0)
        AddError(QStringLiteral("Das Versenden im HTML-Format erfordert MIME-Verschlüsselung."));
    const qsizetype recipients = recipient.to.size() + recipient.cc.size() + recipient.bcc.size();
    if (recipients == 0)
        AddError(QStringLiteral("Keine Empfänger-eMail-Adresse angegeben."));
    if (recipients > kMaxRecipients)
        AddError(QStringLiteral("Zu viele Empfänger."));
    if (m_Errors.isEmpty())
        return true;
    ReportFailure();
    return false;
}

void clsSendMail::Send()
{
    fitNamesToAddresses(m_RecipientDisplayName, m_Recipient);
    fitNamesToAddresses(m_CcDisplayName, m_CcRecipient);
    const PreparedMailing mailing = PrepareMailing();
    SendMail(mailing, RecipientOfLists());
}

void clsSendMail::SendMail(const PreparedMailing &mailing, const MailRecipient &recipient)
{
    const auto sent = qScopeGuard([this] {
        m_mail = nullptr;
        m_following.reset();
    });
    if (!CheckBeforeSend(mailing, recipient))
        return;
    const MailComposer mail(mailing, recipient);
    m_mail = &mail;
    Transmit();
}

void clsSendMail::setFollowingMail(const PreparedMailing &mailing, const MailRecipient &recipient)
{
    m_following = FollowingMail{mailing.envelopeSender, recipient};
}
