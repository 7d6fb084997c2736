#pragma once

#include <QStringList>

class ReceivedMail;

// What the receiving side saw of the test mail, in German lines, each naming the field and
// value it was read from: SPF, DKIM (its d= and alignment with From), DMARC, and whether the
// DKIM signature covers the one-click unsubscribe fields. What the mail does not say is said
// as missing, never guessed.
namespace SelfTestVerdict {

QStringList lines(const ReceivedMail &mail);

} // namespace SelfTestVerdict
