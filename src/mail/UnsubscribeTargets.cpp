#include "mail/UnsubscribeTargets.h"

#include "address/modEMailValidator.h"
#include "platform/DomainNames.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A folded line must still fit the 998-byte limit: a longer target cannot be written at all.
constexpr qsizetype kMaxTargetLength = 900;
constexpr qsizetype kFoldAfter = 78;

// The URL's ASCII form (host in ACE form, other characters percent-encoded), or empty when the
// text is no https URL with a host.
QString asciiHttpsUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    return QString::fromLatin1(url.toEncoded());
}

// mailto: as RFC 6068 writes an address: characters a mailto URI reserves are percent-encoded.
QString mailtoUrl(const QString &address)
{
    return QLatin1String("mailto:") +
           QString::fromLatin1(QUrl::toPercentEncoding(platform::asciiAddress(address), "!$'()*+,;:@")) +
           QLatin1String("?subject=Abmelden");
}

} // namespace

std::optional<UnsubscribeTargets> UnsubscribeTargets::parse(const QString &value)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList items = value.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (items.size() > 2)
        return std::nullopt;
    UnsubscribeTargets targets;
    for (const QString &item : items) {
        if (item.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
            const QString ascii = asciiHttpsUrl(item);
            if (!targets.url.isEmpty() || ascii.isEmpty() || ascii.size() > kMaxTargetLength)
                return std::nullopt;
            targets.url = item;
        } else {
            if (!targets.address.isEmpty() || !modEMailValidator::GetEMailAddressError(item).isEmpty())
                return std::nullopt;
            targets.address = item;
        }
    }
    return targets;
}

QStringList UnsubscribeTargets::headerLines() const
{
    if (isEmpty())
        return {};
    QStringList targets;
    if (!url.isEmpty())
        targets << QLatin1Char('<') + asciiHttpsUrl(url) + QLatin1Char('>');
    if (!address.isEmpty())
        targets << QLatin1Char('<') + mailtoUrl(address) + QLatin1Char('>');
    QString line = QStringLiteral("List-Unsubscribe: ") + targets.join(QLatin1String(", "));
    if (line.size() > kFoldAfter)
        line = QStringLiteral("List-Unsubscribe: ") + targets.join(QLatin1String(",\r\n "));
    QStringList lines{line};
    if (!url.isEmpty())
        lines << QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click");
    return lines;
}
