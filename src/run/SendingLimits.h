#pragma once

#include <QJsonObject>
#include <QString>

// What a mailbox provider lets one sender hand over: recipients per rolling minute, hour and
// day, and recipients per mail (0 means no limit), over how many connections at once.
struct SendingLimits {
    int perMinute = 0;
    int perHour = 0;
    int perDay = 0;
    int perMail = 0;
    // Connections open at once to the server ("Gleichzeitige Verbindungen"), all within the
    // limits above together; 0 is one. A provider's preset caps it where it names a figure.
    int connections = 0;

    bool paced() const { return perMinute > 0 || perHour > 0 || perDay > 0; }
    bool any() const { return paced() || perMail > 0; }
    static constexpr qint64 kMinuteMs = 60 * 1000;
    static constexpr qint64 kHourMs = 60 * kMinuteMs;
    static constexpr qint64 kDayMs = 24 * kHourMs;
    // The most recipients one mail may carry when `wanted` are asked for: no window could
    // ever take a larger one.
    int capBatch(int wanted) const;
    // Recipients per hour at the pace the limits allow; 0 without pacing.
    double recipientsPerHour() const;
    // How long a run to `recipients` takes at the pace of the limits, from the first mail to
    // the last: each window lets its limit go at once, the next ones a window later.
    qint64 durationMs(int recipients) const;
    // "30 pro Minute, 10.000 pro Tag, 200 pro Mail"; empty without limits.
    QString describe() const;

    QJsonObject toJson() const;
    static SendingLimits fromJson(const QJsonObject &json);
    friend bool operator==(const SendingLimits &, const SendingLimits &) = default;
};

// The limits a large provider publishes, found by the server name; `known` is false for any
// other server. A provider that publishes no figure for a window gets none: `note` says so.
struct ProviderPreset {
    bool known = false;
    QString provider;
    SendingLimits limits;
    QString note;

    static ProviderPreset forServer(const QString &smtpHost);
};
