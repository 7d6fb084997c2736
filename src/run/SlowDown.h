#pragma once

#include "run/RunDescription.h"

// The pause before the next mail after a server said "421" (too many mails, try later):
// it starts at the policy's start value, doubles while 421s repeat, and shrinks by a tenth
// with every mail that goes through, until it is small enough to drop.
class SlowDown {
public:
    explicit SlowDown(const RetryPolicy &policy) : m_startMs(policy.slowDownStartMs), m_maxMs(policy.slowDownMaxMs) {}

    int pauseMs() const { return m_pauseMs; }
    void onSlowDownReply() { m_pauseMs = m_pauseMs == 0 ? m_startMs : qMin(m_maxMs, m_pauseMs * 2); }
    void onSuccess()
    {
        m_pauseMs = m_pauseMs * 9 / 10;
        if (m_pauseMs < m_startMs / 4)
            m_pauseMs = 0;
    }

private:
    int m_startMs;
    int m_maxMs;
    int m_pauseMs = 0;
};
