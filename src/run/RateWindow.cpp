#include "run/RateWindow.h"

#include <limits>

RateWindow::RateWindow(const SendingLimits &limits)
{
    if (limits.perMinute > 0)
        m_windows.append({withMargin(kMinuteMs), limits.perMinute});
    if (limits.perHour > 0)
        m_windows.append({withMargin(kHourMs), limits.perHour});
    if (limits.perDay > 0)
        m_windows.append({withMargin(kDayMs), limits.perDay});
}

void RateWindow::note(qint64 atMs, int recipients)
{
    if (recipients <= 0)
        return;
    m_history.push_back({atMs, recipients});
    for (Window &window : m_windows)
        window.inside += recipients;
    advance(atMs);
}

void RateWindow::advance(qint64 nowMs)
{
    const qint64 end = m_dropped + qint64(m_history.size());
    for (Window &window : m_windows) {
        while (window.first < end && at(window.first).atMs <= nowMs - window.lengthMs) {
            window.inside -= at(window.first).recipients;
            ++window.first;
        }
    }
    // A day is the longest window anyone asks about.
    while (!m_history.empty() && m_history.front().atMs <= nowMs - withMargin(kDayMs)) {
        m_history.pop_front();
        ++m_dropped;
    }
}

int RateWindow::roomAt(qint64 nowMs)
{
    advance(nowMs);
    qint64 room = std::numeric_limits<int>::max();
    for (const Window &window : std::as_const(m_windows))
        room = qMin(room, window.limit - window.inside);
    return int(qMax<qint64>(0, room));
}

qint64 RateWindow::earliestFor(int recipients, qint64 nowMs)
{
    advance(nowMs);
    const qint64 end = m_dropped + qint64(m_history.size());
    qint64 earliest = nowMs;
    for (const Window &window : std::as_const(m_windows)) {
        qint64 excess = window.inside + recipients - window.limit;
        // The oldest go first: once enough of them have left, there is room.
        for (qint64 i = window.first; excess > 0 && i < end; ++i) {
            excess -= at(i).recipients;
            if (excess <= 0)
                earliest = qMax(earliest, at(i).atMs + window.lengthMs);
        }
        if (excess > 0 && end > window.first)
            earliest = qMax(earliest, at(end - 1).atMs + window.lengthMs);
    }
    return earliest;
}

qint64 RateWindow::windowEndsAt(qint64 windowMs, qint64 nowMs)
{
    advance(nowMs);
    for (const Handover &handover : m_history) {
        if (handover.atMs > nowMs - withMargin(windowMs))
            return handover.atMs + withMargin(windowMs);
    }
    return -1;
}
