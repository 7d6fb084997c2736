#pragma once

#include <QDateTime>
#include <QString>

class QListWidget;
class frmMain;

// The check of a mailing before its run: every gap found goes into one dated report.
namespace PreSendCheck {

// True when the mailing is complete. Otherwise shows the report in frmFehler over the
// window, waits until it is closed and returns false.
bool CheckBeforeSend(frmMain &window);

// The report of the window's fields at `now`; `found` tells whether anything is missing.
QString ErrorReport(const frmMain &window, const QDateTime &now, bool *found);

// The finding for an unsubscribe value that is neither a mail address nor an https link nor
// one of each, naming the value; empty for a usable or empty value.
QString UnsubscribeFinding(const QString &value);

// Every entry, trimmed, passes the silent address check; an empty list counts as valid.
bool AllRecipientsValid(const QListWidget &recipients);

} // namespace PreSendCheck
