#include "platform/DomainNames.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

namespace platform {
namespace {

const QString kPublicSuffixList = QStringLiteral("/usr/share/publicsuffix/public_suffix_list.dat");

} // namespace

QString asciiHostName(const QString &name)
{
    return isAscii(name) ? name : QUrl::toAce(name);
}

QString asciiAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || isAscii(QStringView(address).mid(at + 1)))
        return address;
    const QString ascii = asciiHostName(address.mid(at + 1));
    return ascii.isEmpty() ? address : address.left(at + 1) + ascii;
}

const QSet<QString> &icannTopLevelDomains()
{
    static const QSet<QString> domains = readIcannTopLevelDomains(kPublicSuffixList);
    return domains;
}

QSet<QString> readIcannTopLevelDomains(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> domains;
    bool inIcann = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1String("//"))) {
            if (line.contains(QLatin1String("===BEGIN ICANN DOMAINS===")))
                inIcann = true;
            else if (line.contains(QLatin1String("===END ICANN DOMAINS===")))
                break;
            continue;
        }
        if (!inIcann || line.isEmpty())
            continue;
        // A rule ends at the first blank; wildcard ("*.ck") and exception ("!www.ck") rules
        // name their top-level domain last like any other.
        const QString rule =
            line.left(std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }) - line.begin());
        const QString ascii = asciiHostName(rule.section(QLatin1Char('.'), -1));
        if (!ascii.isEmpty())
            domains.insert(ascii.toUpper());
    }
    return domains;
}

} // namespace platform
