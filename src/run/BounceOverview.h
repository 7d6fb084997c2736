#pragma once

#include "run/DeliveryJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

// The recipients of a run whose mail came back, one row per address with how often and why:
// the reports read from the mailbox, and refusals at RCPT that said the address is gone.
struct BouncedRecipient {
    QString address;
    QStringList fields;
    int hard = 0;
    int soft = 0;
    int policy = 0;
    QString reason; // the latest bounce's status and text
    QDateTime last;

    // Only an address that failed for good at least once is struck unless the user says not.
    bool strikeByDefault() const { return hard > 0; }
    BounceClass shownClass() const;
    int count() const { return hard + soft + policy; }
};

namespace BounceOverview {

// Hard bounces first, then soft, then policy refusals; by address within each.
QList<BouncedRecipient> build(const QList<DeliveryJournal::Entry> &entries,
                              const QList<DeliveryJournal::Bounce> &bounces);

// "dauerhaft", "vorübergehend", "Richtlinie".
QString className(BounceClass bounceClass);

} // namespace BounceOverview
