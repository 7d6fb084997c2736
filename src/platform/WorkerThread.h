#pragma once

#include <functional>

class QObject;

// Blocking work (a mailbox read, a wait for mail to arrive) in a thread of its own, so that
// the window's thread goes on with its events meanwhile.
namespace platform {

// Starts `work`; once it has ended, `done` runs in `receiver`'s thread. A receiver destroyed
// before then gets no call; the thread still ends and is cleaned up.
void startInWorker(std::function<void()> work, QObject *receiver, std::function<void()> done);

// Runs `work` and returns when it has ended; a local event loop serves the caller's events
// (not user input) until then.
void runInWorker(std::function<void()> work);

} // namespace platform
