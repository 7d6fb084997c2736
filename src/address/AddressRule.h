#pragma once

#include <QString>

// The one rule that decides whether a recipient address can be sent to: the list, its count
// and the check before a run all ask it, so none of them lets through what the mail session
// would refuse after connecting.
namespace AddressRule {

// Empty when the address can be sent to; otherwise why not, in German: the first broken
// syntax rule, or the session's refusal of the domain.
QString RefusalOf(const QString &address);

// The box of the address check for one address the user gave; true when it can be sent to.
bool ConfirmSendable(const QString &address);

} // namespace AddressRule
