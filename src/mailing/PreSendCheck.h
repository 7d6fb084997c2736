#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Personalization;
struct SendingLimits;
class QListWidget;
class frmMain;
struct RunDescription;

// The check of a mailing before its run: every gap found goes into one dated report.
namespace PreSendCheck {

// True when the mailing is complete. Otherwise shows the report in frmFehler over the
// window, waits until it is closed and returns false.
// `findings` are further gaps of the run, found by the caller, in the report's form.
// With `leftOut`, recipients that cannot be sent to are the only gap: the user is asked
// whether to send without them; on yes their rows are there and the check passes.
bool CheckBeforeSend(frmMain &window, const QStringList &findings = {}, QList<int> *leftOut = nullptr);

// The description without the recipients at `rows` (ascending), and without their fields.
void LeaveOut(RunDescription &description, const QList<int> &rows);

// Asks "Die Mail an N Empfänger senden?" unless the option is off; true to send.
bool ConfirmRecipientCount(const frmMain &window, qsizetype recipients);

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

// About how many bytes one mail takes on the wire: text, attachments in Base64 with their
// line ends, headers.
qint64 EstimatedMailSize(const frmMain &window);

// The finding for a mail larger than the SMTP server announces it takes, naming both sizes;
// empty when it fits or the server announces no limit. Asks the server.
QString SizeFinding(const frmMain &window);

// Every entry, trimmed, can be sent to by the address rule; an empty list counts as valid.
bool AllRecipientsValid(const QListWidget &recipients);

// The entries that cannot be sent to, each as "Eintrag N: address – why", the first 20 and
// then "und N weitere"; and their rows.
QStringList RefusedRecipients(const QListWidget &recipients, QList<int> *rows = nullptr);
// The limits in force and how long a run to `recipients` takes at their pace; empty
// without limits.
QString LimitsLine(const SendingLimits &limits, int recipients);

// Before the first run with a new sender or server, offers the sender check; false when the
// user stops the run after the verdict "wird abgewiesen".
bool OfferSenderCheck(frmMain &window);

// Names the limits and the run's duration and asks whether to start; true without pacing.
bool ConfirmLimits(const SendingLimits &limits, int recipients);

} // namespace PreSendCheck
