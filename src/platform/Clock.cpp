#include "platform/Clock.h"

namespace platform {
namespace {

std::function<QDateTime()> &clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime currentDateTime()
{
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

void setClockForTesting(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

} // namespace platform
