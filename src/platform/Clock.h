#pragma once

#include <QDateTime>
#include <functional>

// The program's one source of the current time, so tests can fix it.
namespace platform {

QDateTime currentDateTime();

// Replaces the clock; an empty function restores the system clock. A test clock may run
// `speed` times as fast as real time, so that waiting for a moment on it takes as long.
void setClockForTesting(std::function<QDateTime()> clock, double speed = 1.0);

// The real milliseconds in which the clock advances by `clockMs`.
qint64 realMsFor(qint64 clockMs);

} // namespace platform
