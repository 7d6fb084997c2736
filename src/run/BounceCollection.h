#pragma once

#include "run/DeliveryJournal.h"

#include <QString>
#include <optional>

class Mailbox;

// Reads the delivery reports in the sender's mailbox and keeps what they say about the run's
// recipients in its journal. Nothing on the server is deleted: over IMAP the reports are moved
// into a folder of their own, over POP3 they stay and are known again by their Message-ID.
namespace BounceCollection {

inline const QString kReportFolder = QStringLiteral("Brevanto/Unzustellbar");

struct Summary {
    int messages = 0;    // in the mailbox
    int reports = 0;     // delivery reports among them, new or read before
    int newReports = 0;  // read for the first time now
    int bounces = 0;     // recipients the new reports named
    int unmatched = 0;   // new reports that belong to no recipient of the run
    int autoReplies = 0; // automatic answers that are no delivery reports
};

// The mailbox is read in a thread of its own while this one goes on with its events. Nothing
// with `error` set when the mailbox or the journal failed; what was recorded stays recorded.
std::optional<Summary> collect(Mailbox &mailbox, DeliveryJournal &journal, QString &error);

} // namespace BounceCollection
