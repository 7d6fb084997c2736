#pragma once

#include "mail/ConversationState.h"
#include "run/RateWindow.h"

#include <QString>

// Tells a refusal of the sender from a refusal of a recipient, and how long a run waits
// when the server will take nothing more from this sender for now: a refusal of MAIL FROM,
// a reply about the sender's quota or rate, or the same refusal three times in a row at the
// same step (anywhere but RCPT, which judges one recipient).
class SenderPause {
public:
    enum class Verdict {
        Recipient, // the mail's own failure: judged as before
        SlowDown,  // "421": the pause the server asks for, then on
        Pause,     // the whole run waits for the sender's limit
    };
    static constexpr int kRefusalsInARow = 3;
    static constexpr qint64 kFirstPauseMs = 15 * RateWindow::kMinuteMs;
    static constexpr qint64 kLaterPauseMs = RateWindow::kHourMs;

    // `reply` is the server's reply line, empty when the failure carries none.
    Verdict judge(const QString &reply, SmtpStep step);
    // How many refusals in a row the last judge() counted at its step with its code; a row
    // that paused the run goes on after the pause, so its next refusal pauses at once.
    int refusalsInARow() const { return m_inARow; }
    // A mail went out: the next refusal starts a new row, and the next pause is the first.
    void onSuccess();
    // When a paused run goes on: at the end of the window the reply names ("daily", "hour")
    // as the hand-overs show it, otherwise 15 minutes, and an hour for every further pause.
    qint64 untilMs(const QString &reply, RateWindow &handovers, qint64 nowMs);

private:
    SmtpStep m_step = SmtpStep::Idle;
    QString m_code;
    int m_inARow = 0;
    int m_pausesWithoutSuccess = 0;
};
