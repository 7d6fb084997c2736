#pragma once

#include <QString>

// The syntax check of one e-mail address with a German message for the first broken rule.
// The text is examined exactly as given (callers trim it first), except that a domain with
// letters outside ASCII is examined in its ASCII form.
namespace modEMailValidator {

// Empty when the address passes every rule, otherwise the message of the first rule it breaks.
QString GetEMailAddressError(const QString &text);

// True for a valid address; otherwise shows the message in a box and returns false.
bool ValidateEMailAddress(const QString &address);

// "A"-"Z", "a"-"z", "0"-"9".
bool IsAlphaNumeric(QChar c);

// "-", ".", "/", "@", "_", "~".
bool IsAllowedSpecialChar(QChar c);

// The other characters a dot-atom mailbox name may hold: "!", "#", "$", "%", "&", "'", "*",
// "+", "=", "?", "^", "`", "{", "|", "}". Allowed only before the "@".
bool IsLocalPartSpecialChar(QChar c);

} // namespace modEMailValidator
