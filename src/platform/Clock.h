#pragma once

#include <QDateTime>
#include <functional>

// The program's one source of the current time, so tests can fix it.
namespace platform {

QDateTime currentDateTime();

// Replaces the clock; an empty function restores the system clock.
void setClockForTesting(std::function<QDateTime()> clock);

} // namespace platform
