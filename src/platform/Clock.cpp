#include "platform/Clock.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

double &clockSpeed()
{
    static double speed = 1.0;
    return speed;
}

// Asking for the local time makes the C library look at the zone file each time, which a run
// of many mails would do once per mail. The offset from UTC only changes at a full minute, so
// the zone is asked once per minute and the local time is the UTC time plus that offset.
QDateTime systemDateTime()
{
    static qint64 offsetMinute = std::numeric_limits<qint64>::min();
    static int offsetSeconds = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = now / 60000;
    if (minute != offsetMinute) {
        const QDateTime local = QDateTime::currentDateTime();
        offsetSeconds = local.offsetFromUtc();
        offsetMinute = local.toMSecsSinceEpoch() / 60000;
        if (offsetMinute != minute)
            return local; // the minute turned between the two readings: the zone's own answer
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, offsetSeconds);
}

} // namespace

QDateTime currentDateTime()
{
    return clockFunction() ? clockFunction()() : systemDateTime();
}

void setClockForTesting(std::function<QDateTime()> clock, double speed)
{
    clockSpeed() = clock && speed > 0 ? speed : 1.0;
    clockFunction() = std::move(clock);
}

qint64 realMsFor(qint64 clockMs)
{
    return clockSpeed() == 1.0 ? clockMs : qint64(std::ceil(double(clockMs) / clockSpeed()));
}

} // namespace platform
