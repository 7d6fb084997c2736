#include "run/SendingLimits.h"

#include <QLocale>
#include <QStringList>

int SendingLimits::capBatch(int wanted) const
{
    int cap = wanted;
    for (int limit : {perMail, perMinute, perHour, perDay}) {
        if (limit > 0)
            cap = qMin(cap, limit);
    }
    return cap;
}

double SendingLimits::recipientsPerHour() const
{
    double rate = 0;
    const auto tighten = [&rate](int limit, double windowsPerHour) {
        if (limit <= 0)
            return;
        const double perHourHere = limit * windowsPerHour;
        rate = rate == 0 ? perHourHere : qMin(rate, perHourHere);
    };
    tighten(perMinute, 60);
    tighten(perHour, 1);
    tighten(perDay, 1.0 / 24);
    return rate;
}

qint64 SendingLimits::durationMs(int recipients) const
{
    qint64 longest = 0;
    for (const auto &[limit, windowMs] : {std::pair{perMinute, kMinuteMs}, std::pair{perHour, kHourMs},
                                          std::pair{perDay, kDayMs}}) {
        if (limit > 0 && recipients > 0) {
            // The same hundredth the pace adds to every window.
            const qint64 window = windowMs + windowMs / 100;
            longest = qMax(longest, (qint64(recipients) - 1) / limit * window);
        }
    }
    return longest;
}

QString SendingLimits::describe() const
{
    const QLocale german(QLocale::German);
    QStringList parts;
    if (perMinute > 0)
        parts << QStringLiteral("%1 pro Minute").arg(german.toString(perMinute));
    if (perHour > 0)
        parts << QStringLiteral("%1 pro Stunde").arg(german.toString(perHour));
    if (perDay > 0)
        parts << QStringLiteral("%1 pro Tag").arg(german.toString(perDay));
    if (perMail > 0)
        parts << QStringLiteral("%1 pro Mail").arg(german.toString(perMail));
    return parts.join(QStringLiteral(", "));
}

QJsonObject SendingLimits::toJson() const
{
    return {{"perMinute", perMinute}, {"perHour", perHour}, {"perDay", perDay}, {"perMail", perMail},
            {"connections", connections}};
}

SendingLimits SendingLimits::fromJson(const QJsonObject &json)
{
    return {json["perMinute"].toInt(), json["perHour"].toInt(), json["perDay"].toInt(), json["perMail"].toInt(),
            json["connections"].toInt()};
}

ProviderPreset ProviderPreset::forServer(const QString &smtpHost)
{
    const QString host = smtpHost.trimmed().toLower();
    const auto is = [&host](const char *domain) {
        const QString name = QString::fromLatin1(domain);
        return host == name || host.endsWith(QLatin1Char('.') + name);
    };
    const QString none = QStringLiteral("Der Anbieter nennt keine Grenze pro Minute oder Stunde.");
    if (is("office365.com") || is("outlook.com") || is("hotmail.com") || is("live.com"))
        return {true, QStringLiteral("Microsoft 365 / Outlook"), {30, 0, 10000, 0, 3},
                QStringLiteral("Der Anbieter nennt keine Grenze pro Stunde; höchstens 3 Verbindungen zugleich.")};
    if (is("gmail.com") || is("googlemail.com"))
        return {true, QStringLiteral("Gmail"), {0, 0, 500, 0},
                none + QStringLiteral(" Google Workspace erlaubt etwa 2.000 pro Tag.")};
    if (is("ionos.de") || is("ionos.com") || is("1und1.de"))
        return {true, QStringLiteral("IONOS"), {0, 50, 0, 200},
                QStringLiteral("Neue Konten: 50, dann 100, dann 400 pro Stunde; der Anbieter nennt keine Grenze pro "
                               "Tag.")};
    const QString unpublished = QStringLiteral("Der Anbieter veröffentlicht keine Versandlimits; bitte selbst "
                                               "eintragen.");
    if (is("gmx.net") || is("gmx.de"))
        return {true, QStringLiteral("GMX"), {}, unpublished};
    if (is("web.de"))
        return {true, QStringLiteral("WEB.DE"), {}, unpublished};
    if (is("t-online.de"))
        return {true, QStringLiteral("T-Online"), {}, unpublished};
    return {};
}
