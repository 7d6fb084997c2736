/*
 * Reads DNS servers and the search domain from a resolver configuration file and resolves IPv4
 * addresses back to names. The file path is a function-local static, so a test can aim it at its
 * own file. The host's local domain name fills in when the file names no domain.
 */
#include "platform/NetworkParameters.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>

namespace platform {

namespace {
QString &resolverConfigurationPath()
{
    static QString path = QStringLiteral("/etc/resolv.conf");
    return path;
}
} // namespace

void setResolverConfigurationForTesting(const QString &path)
{
    // An empty path restores the system file.
    resolverConfigurationPath() = path.isEmpty() ? QStringLiteral("/etc/resolv.conf") : path;
}

NetworkParameters readNetworkParameters()
{
    NetworkParameters parameters;
    QFile file(resolverConfigurationPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            // simplified() collapses tabs and runs of blanks, so splitting on one space yields the
            // words.
            const QStringList words =
                QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines of a single word and comment lines starting with "#" or ";" are skipped.
            if (words.size() < 2 || words[0].startsWith(QLatin1Char('#')) || words[0].startsWith(QLatin1Char(';')))
                continue;
            if (words[0] == QLatin1String("nameserver"))
                parameters.dnsServers.append(words.mid(1).join(QLatin1Char(' ')));
            else if (words[0] == QLatin1String("domain") || words[0] == QLatin1String("search"))
                parameters.domain = words[1];
        }
    }
    if (parameters.domain.isEmpty())
        parameters.domain = QHostInfo::localDomainName();
    return parameters;
}

QString hostNameOfAddress(const QString &dottedAddress)
{
    QHostAddress address;
    if (!address.setAddress(dottedAddress) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    const QHostInfo info = QHostInfo::fromName(dottedAddress);
    // Given an address, fromName does a reverse lookup; a host name equal to the address means no
    // name was found.
    if (info.error() != QHostInfo::NoError || info.hostName() == dottedAddress)
        return {};
    return info.hostName();
}

} // namespace platform
