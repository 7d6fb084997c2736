#include "platform/DomainNames.h"

#include "platform/CodePage.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

namespace platform {
namespace {

const QString kPublicSuffixList = QStringLiteral("/usr/share/publicsuffix/public_suffix_list.dat");

// A rule ends at the first blank; comment and empty lines hold none.
QString ruleOfLine(const QString &line)
{
    if (line.isEmpty() || line.startsWith(QLatin1String("//")))
        return {};
    return line.left(std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }) - line.begin());
}

// Every rule of the list in ASCII lower case: "co.uk", "*.ck", "!www.ck".
struct SuffixRules {
    bool read = false;
    QSet<QString> rules;
};

SuffixRules readSuffixRules(const QString &path)
{
    SuffixRules list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    while (!file.atEnd()) {
        const QString rule = ruleOfLine(QString::fromUtf8(file.readLine()).trimmed());
        if (rule.isEmpty())
            continue;
        const bool exception = rule.startsWith(QLatin1Char('!'));
        const QString ascii = asciiHostName(exception ? rule.mid(1) : rule).toLower();
        if (!ascii.isEmpty())
            list.rules.insert(exception ? QLatin1Char('!') + ascii : ascii);
    }
    list.read = file.error() == QFileDevice::NoError;
    return list;
}

QString organisationalDomainBy(const SuffixRules &list, const QString &name)
{
    if (!list.read)
        return {};
    const QStringList labels = asciiHostName(name).toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.isEmpty())
        return {};
    // The longest matching rule decides; an exception rule makes its parent the suffix. With
    // no rule at all, the last label is the suffix.
    qsizetype suffixStart = labels.size() - 1;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString candidate = labels.mid(i).join(QLatin1Char('.'));
        if (list.rules.contains(QLatin1Char('!') + candidate)) {
            suffixStart = i + 1;
            break;
        }
        const QString wildcard = QStringLiteral("*.") + labels.mid(i + 1).join(QLatin1Char('.'));
        if (list.rules.contains(candidate) || (i + 1 < labels.size() && list.rules.contains(wildcard))) {
            suffixStart = i;
            break;
        }
    }
    return labels.mid(std::max<qsizetype>(suffixStart - 1, 0)).join(QLatin1Char('.'));
}

} // namespace

QString organisationalDomain(const QString &name)
{
    static const SuffixRules list = readSuffixRules(kPublicSuffixList);
    return organisationalDomainBy(list, name);
}

QString organisationalDomain(const QString &name, const QString &listPath)
{
    return organisationalDomainBy(readSuffixRules(listPath), name);
}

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
        const QString rule = ruleOfLine(line);
        if (!inIcann || rule.isEmpty())
            continue;
        // Wildcard ("*.ck") and exception ("!www.ck") rules name their top-level domain last
        // like any other.
        const QString ascii = asciiHostName(rule.section(QLatin1Char('.'), -1));
        if (!ascii.isEmpty())
            domains.insert(ascii.toUpper());
    }
    return domains;
}

} // namespace platform
