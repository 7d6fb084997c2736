#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Personalization;
struct SendingLimits;
class QListWidget;
class frmMain;

// The check of a mailing before its run: every gap found goes into one dated report.
namespace PreSendCheck {

// True when the mailing is complete. Otherwise shows the report in frmFehler over the
// window, waits until it is closed and returns false.
// `findings` are further gaps of the run, found by the caller, in the report's form.
bool CheckBeforeSend(frmMain &window, const QStringList &findings = {});

// The report of the window's fields and the further findings at `now`; `found` tells
// whether anything is missing.
QString ErrorReport(const frmMain &window, const QDateTime &now, bool *found, const QStringList &findings = {});

// What stops a serial mail: placeholders the list has no field for, and personal
// placeholders in blind copies.
QStringList PlaceholderFindings(const Personalization &personalization, bool blindCopies);

// Asks once whether to send when recipients have empty fields that placeholders use without
// replacement text; true when there are none or the user says yes.
bool ConfirmEmptyFields(const Personalization &personalization);

// The finding for an unsubscribe value that is neither a mail address nor an https link nor
// one of each, naming the value; empty for a usable or empty value.
QString UnsubscribeFinding(const QString &value);

// Every entry, trimmed, passes the silent address check; an empty list counts as valid.
bool AllRecipientsValid(const QListWidget &recipients);

// The limits in force and how long a run to `recipients` takes at their pace; empty
// without limits.
QString LimitsLine(const SendingLimits &limits, int recipients);

// Names the limits and the run's duration and asks whether to start; true without pacing.
bool ConfirmLimits(const SendingLimits &limits, int recipients);

} // namespace PreSendCheck
