/*
 * Thin wrappers over QHostInfo, which resolves synchronously and blocks the caller.
 */
#include "platform/HostLookup.h"

#include <QHostInfo>

namespace platform {

QString localHostName()
{
    return QHostInfo::localHostName();
}

QString resolveIPv4(const QString &hostName)
{
    if (hostName.isEmpty())
        return {};
    QHostAddress literal;
    // A dotted IPv4 literal is returned as it is, without a lookup; an IPv6 literal still goes to
    // the resolver.
    if (literal.setAddress(hostName) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() != QHostInfo::NoError)
        return {};
    // IPv6 results are skipped; the first IPv4 address in resolver order wins.
    for (const QHostAddress &address : info.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return {};
}

} // namespace platform
