#pragma once

#include <QByteArray>
#include <QString>

// Reading a DNS reply to an MX query. Every read stays inside the received datagram: a name or
// record that is cut short, or whose compression pointers loop, is simply not kept.
namespace modMXQuery {

// The exchange with the lowest preference among the MX answers (the earlier record on a tie);
// the walk stops at the first answer that is not MX. Empty when none is usable.
QString BestExchange(const QByteArray &reply);

} // namespace modMXQuery
