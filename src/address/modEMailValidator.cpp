#include "address/modEMailValidator.h"

#include "platform/MessageBox.h"

namespace modEMailValidator {

// Characters allowed after the last dot.
constexpr qsizetype kMaxLastLabel = 3;

QString GetEMailAddressError(const QString &address)
{
    for (QChar c : address) {
        if (!IsAlphaNumeric(c) && !IsAllowedSpecialChar(c))
            return QStringLiteral("Unzulässige Zeichen in der eMail-Adresse.");
    }
    if (!address.contains(u'@') || !address.contains(u'.'))
        return QStringLiteral("Das '@' und der DOT (.) müssen in der eMail-Adresse enthalten sein.");
    if (address.count(u'@') > 1)
        return QStringLiteral("Es darf nur ein '@' enthalten sein!");
    if (!IsAlphaNumeric(address.front()) || !IsAlphaNumeric(address.back()))
        return QStringLiteral("Unzulässige Zeichen am Anfang oder Ende der eMail-Adresse!");
    // The ends are alphanumeric, so the "@" has a neighbour on both sides.
    const qsizetype at = address.indexOf(u'@');
    if (!IsAlphaNumeric(address[at - 1]) || !IsAlphaNumeric(address[at + 1]))
        return QStringLiteral("Der '@' ist vor oder hinter einem unzulässigen Zeichen.");
    if (address.contains(QStringLiteral("..")))
        return QStringLiteral("Es dürfen nicht mehrere DOTs (.) hintereinander vorkommen.");
    if (address.size() - address.lastIndexOf(u'.') - 1 > kMaxLastLabel)
        return QStringLiteral("Die Anzahl der Zeichen hinter dem letzten DOT (.) ist unzulässig!");
    return {};
}

bool IsAlphaNumeric(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool IsAllowedSpecialChar(QChar c)
{
    return (c >= u'-' && c <= u'/') || c == u'@' || c == u'_' || c == u'~';
}

bool ValidateEMailAddress(const QString &address)
{
    const QString error = GetEMailAddressError(address);
    if (error.isEmpty())
        return true;
    platform::showMessageBox(QStringLiteral("Keine gültige eMail-Adresse!\n\n") + error,
                             QStringLiteral("Empfänger hinzufügen"), platform::BoxIcon::Information,
                             platform::BoxButtons::Ok);
    return false;
}

} // namespace modEMailValidator
