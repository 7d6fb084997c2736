// The error list, its report and the checks that start every Send.
#include "mail/clsSendMail.h"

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
    emit SendFailed(explanation);
    CloseConnection();
    m_Aborted = true;
    m_Errors.clear();
}

bool clsSendMail::CheckBeforeSend()
{
    if (m_from.isEmpty())
        AddError(QStringLiteral("Fehlende oder falsche Absender-eMail-Adresse."));
    // Any encode type but MIME sends plain text, which cannot carry HTML.
    if (m_AsHTML && m_EncodeType != 0)
        AddError(QStringLiteral("Das Versenden im HTML-Format erfordert MIME-Verschlüsselung."));
    const qsizetype recipients = m_Recipient.size() + m_CcRecipient.size() + m_BccRecipient.size();
    if (recipients == 0)
        AddError(QStringLiteral("Keine Empfänger-eMail-Adresse angegeben."));
    if (recipients > kMaxRecipients)
        AddError(QStringLiteral("Zu viele Empfänger."));
    fitNamesToAddresses(m_RecipientDisplayName, m_Recipient);
    fitNamesToAddresses(m_CcDisplayName, m_CcRecipient);
    if (m_Errors.isEmpty())
        return true;
    ReportFailure();
    return false;
}

void clsSendMail::Send()
{
    if (CheckBeforeSend())
        Transmit();
}
