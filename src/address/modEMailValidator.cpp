#include "address/modEMailValidator.h"

#include "platform/DomainNames.h"
#include "platform/MessageBox.h"

namespace modEMailValidator {

// Characters allowed after the last dot: the longest label a domain name can have, as
// today's top-level domains (info, berlin, online, ...) need.
constexpr qsizetype kMaxLastLabel = 63;
// When the only dots stand before the "@", what follows the last one is no label but the
// rest of the local part, the "@" and a domain without a dot; the short limit keeps such
// addresses out as it always has.
constexpr qsizetype kMaxAfterLocalDot = 3;

QString GetEMailAddressError(const QString &text)
{
    // An umlaut domain is judged in the ASCII form it is delivered in; a domain without such
    // a form keeps its character and fails the character rule.
    const QString address = platform::asciiAddress(text);
    // "+" and the other dot-atom characters belong to mailbox names (anna+verein@...), never
    // to host names: they count only before the "@" that starts the domain. A text without
    // "@" is all mailbox name, so it is told that its "@" is missing.
    const qsizetype domainAt = address.lastIndexOf(u'@');
    const qsizetype localEnd = domainAt < 0 ? address.size() : domainAt;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (!IsAlphaNumeric(c) && !IsAllowedSpecialChar(c) && !(i < localEnd && IsLocalPartSpecialChar(c)))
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
    const qsizetype lastDot = address.lastIndexOf(u'.');
    if (address.size() - lastDot - 1 > (lastDot > at ? kMaxLastLabel : kMaxAfterLocalDot))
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

bool IsLocalPartSpecialChar(QChar c)
{
    return QStringView(u"!#$%&'*+=?^`{|}").contains(c);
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
