#pragma once

#include "bounce/DeliveryReport.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace bounce {

// How a report's entry for one recipient is judged: from its Action ("failed", "delayed", …)
// and its RFC 3463 status code. Empty when the entry reports no failure (delivered, relayed,
// expanded, or a 2.x.x code without a failed action).
std::optional<BounceClass> classify(QStringView action, QStringView status);

// The first RFC 3463 code standing in a text ("5.1.1" in "550 5.1.1 <a@b>: User unknown",
// "#5.1.1" of qmail), empty when there is none. Numbers of addresses and versions do not count.
QString enhancedStatusCode(QStringView text);

// The status a failure's text implies, for classifying texts without a status field: its
// RFC 3463 code; else "5.1.1" when the failure is permanent and the text names an unknown
// address ("User unknown", "Unrouteable address"); else "X.0.0" from an SMTP reply code at
// the start of a line; else "5.0.0" when permanent; else empty (cause and permanence unknown).
QString impliedStatusCode(QStringView text, bool permanent);

// A refusal the server gave at RCPT during a run ("550 5.1.1 <a@b>: User unknown"), judged
// as a report of the same code would be.
ReportedRecipient refusalBounce(const QString &address, const QString &reply);

} // namespace bounce
