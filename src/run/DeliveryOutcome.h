#pragma once

#include <QString>

// What became of one mail (one recipient, or one batch of blind copies).
enum class DeliveryState {
    Pending = 0,
    InFlight = 1,
    Sent = 2,
    Refused = 3,          // a permanent refusal (5xx) or data the session refused
    Deferred = 4,         // refused for now (4xx, connection lost); tried again later
    RefusedTemporary = 5, // still refused for now after the last retry
    // The end of the mail was sent but never answered: the server may have taken it. Sent
    // again like a deferred mail.
    Uncertain = 6,
    // Only in a journal that could not be read whole: whether the mail went out is not
    // known. Never written.
    Unknown = -1,
};

// Sent, refused and finally temporarily refused are outcomes; the rest still wait for one.
bool isFinal(DeliveryState state);

// A failure reported by the session, judged by the server's reply it carries.
struct FailureVerdict {
    bool temporary = false;
    // The server asked to slow down ("421"): the run pauses before the next mail.
    bool slowDown = false;
    // The reply's first line; empty when the failure carries none.
    QString reply;
};

// A 4xx reply, or no reply at all (time-out, connection lost or refused), is temporary; a
// 5xx reply or a value the session itself refused (an address, an attachment) is final.
FailureVerdict judgeFailure(const QString &explanation);
