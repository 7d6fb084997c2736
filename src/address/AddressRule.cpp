#include "address/AddressRule.h"

#include "address/modEMailValidator.h"
#include "mail/SendMailChecks.h"
#include "platform/MessageBox.h"

namespace AddressRule {

QString RefusalOf(const QString &address)
{
    QString refusal = modEMailValidator::GetEMailAddressError(address);
    if (!refusal.isEmpty() || SendMailChecks::IsValidEmailAddress(address))
        return refusal;
    const QString domain = address.mid(address.indexOf(QLatin1Char('@')) + 1);
    return QStringLiteral("Die Domain „%1“ endet nicht auf eine bekannte Top-Level-Domain (wie .de, .com oder .org).")
        .arg(domain);
}

bool ConfirmSendable(const QString &address)
{
    const QString refusal = RefusalOf(address);
    if (refusal.isEmpty())
        return true;
    platform::showMessageBox(QStringLiteral("Keine gültige eMail-Adresse!\n\n") + refusal,
                             QStringLiteral("Empfänger hinzufügen"), platform::BoxIcon::Information,
                             platform::BoxButtons::Ok);
    return false;
}

} // namespace AddressRule
