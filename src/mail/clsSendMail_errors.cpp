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

} // namespace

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
        explanation += message + QLatin1String("\r\n");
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
    if (!CheckBeforeSend(mailing, recipient))
        return;
    const MailComposer mail(mailing, recipient);
    m_mail = &mail;
    const auto sent = qScopeGuard([this] { m_mail = nullptr; });
    Transmit();
}
