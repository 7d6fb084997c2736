#include "mail/ServerAddress.h"

namespace {

// A port is one to five digits, nothing else: "+25" or " 25" are typing errors, not ports.
int parsePort(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return 0;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > '9')
            return 0;
    }
    const int port = digits.toInt();
    return port <= 65535 ? port : 0;
}

} // namespace

ServerAddress ServerAddress::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    ServerAddress address;
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close > 0) {
            address.host = trimmed.mid(1, close - 1);
            const QStringView rest = QStringView(trimmed).sliced(close + 1);
            if (rest.isEmpty())
                return address;
            address.port = rest.startsWith(QLatin1Char(':')) ? parsePort(rest.sliced(1)) : 0;
            address.valid = address.port > 0;
            return address;
        }
    }
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 0 || trimmed.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
        address.host = trimmed;
        return address;
    }
    address.host = trimmed.left(colon);
    address.port = parsePort(QStringView(trimmed).sliced(colon + 1));
    address.valid = address.port > 0;
    return address;
}

QString ServerAddress::format(const QString &host, int port, int defaultPort)
{
    if (port == defaultPort || port <= 0 || host.isEmpty())
        return host;
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}
