#pragma once

#include "platform/MessageBox.h"

#include <QString>

// The failure box of a mailing run that does not hold the run: one box at a time, and the
// failures that come while it is open are counted in it (each is in the protocol).
class FailureNotice {
public:
    void show(const QString &explanation);
    // Failures of a new run open a new box.
    void reset();

private:
    platform::BoxUpdater m_update;
    QString m_text;
    int m_further = 0;
};
