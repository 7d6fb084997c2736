#pragma once

#include <QString>
#include <QStringList>

// The DNS servers and the local domain the computer is configured with.
namespace platform {

struct NetworkParameters {
    QStringList dnsServers; // in configured order, as written
    QString domain;         // empty when none is configured
};

// Reads the resolver configuration ("nameserver" lines; the last "domain" or "search" line gives
// the domain), falling back to the local domain name of the host.
NetworkParameters readNetworkParameters();

// Lets a test aim the lookup at a resolver configuration of its own; empty restores the system's.
void setResolverConfigurationForTesting(const QString &path);

// The host name registered for a dotted IPv4 address, or empty.
QString hostNameOfAddress(const QString &dottedAddress);

} // namespace platform
