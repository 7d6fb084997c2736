#pragma once

#include <QString>

// Host name resolution through the system resolver (its own time limits apply).
namespace platform {

// The local host name, or empty.
QString localHostName();

// The first IPv4 address of the name in dotted form, or empty when it does not resolve.
QString resolveIPv4(const QString &hostName);

} // namespace platform
