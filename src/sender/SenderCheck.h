#pragma once

#include "sender/SenderVerdict.h"

#include <QString>

// Reads the From domain's SPF, DMARC and MX and the chosen server's addresses with the
// program's own DNS client, and judges them. The waits are local event loops: the window
// keeps painting while the check runs.
namespace SenderCheck {

// `server` as the user writes it ("host", "host:port", "[IPv6]:port"); `recipients` is the
// size of the list the mail goes to.
SenderVerdict check(const QString &fromAddress, const QString &server, int recipients);

} // namespace SenderCheck
