#pragma once

#include "run/SendingLimits.h"

#include <QList>
#include <QtGlobal>
#include <deque>

// The recipients handed to the server over the last day, and the earliest moment the next
// ones may go so that no rolling window of the limits holds more than it allows. Each window
// is taken a hundredth longer than its limit says: the provider's clock and the moment it
// counts a recipient are a little behind ours.
class RateWindow {
public:
    struct Handover {
        qint64 atMs;
        int recipients;
    };
    static constexpr qint64 kMinuteMs = SendingLimits::kMinuteMs;
    static constexpr qint64 kHourMs = SendingLimits::kHourMs;
    static constexpr qint64 kDayMs = SendingLimits::kDayMs;
    // Each window is taken a hundredth longer than its limit says.
    static qint64 withMargin(qint64 windowMs) { return windowMs + windowMs / 100; }

    explicit RateWindow(const SendingLimits &limits = {});

    // Notes a hand-over; they come in the order of their times.
    void note(qint64 atMs, int recipients);
    // How many recipients may go at `nowMs` within every limit.
    int roomAt(qint64 nowMs);
    // The earliest moment from `nowMs` on at which `recipients` more stay within every limit.
    qint64 earliestFor(int recipients, qint64 nowMs);
    // When the first hand-over still inside a window of this length leaves it: the moment a
    // provider counting that window lets the sender go on. -1 when none is inside.
    qint64 windowEndsAt(qint64 windowMs, qint64 nowMs);

private:
    struct Window {
        qint64 lengthMs;
        int limit;
        // The first hand-over inside, counted from the first ever noted, and how many
        // recipients are inside.
        qint64 first = 0;
        qint64 inside = 0;
    };
    const Handover &at(qint64 index) const { return m_history[std::size_t(index - m_dropped)]; }
    void advance(qint64 nowMs);

    QList<Window> m_windows;
    std::deque<Handover> m_history;
    qint64 m_dropped = 0;
};
