#pragma once

#include <QString>

class QObject;
class frmMain;

// The mailing's standing data kept between runs: read from the session and the settings
// store into the window's fields, and written back when a run starts, when an option or the
// attachment list changes and when the window closes, so a crash loses none of them.
namespace MainSettings {

// Fills the fields from the session and from the stored values.
void LoadSettings(frmMain &window);
// Writes the window's own values (the session stores its own when they are assigned).
void SaveSettings(frmMain &window);
// Writes the window's own values whenever one of them changes (not while they are loaded),
// for as long as the returned object lives: the window deletes it before its pages go, or
// the emptying of its lists on the way out would be kept.
QObject *SaveOnChange(frmMain &window);
// The attachment list as it was last kept, and keeping it.
void LoadAttachments(frmMain &window);
void SaveAttachments(frmMain &window);

// The key under which the newsletter's name for List-Id is kept: one for each sender.
QString listIdKey(const QString &from);
// Keeps the list name under the sender now in the window, or shows the one kept for it.
void StoreListName(frmMain &window);
void LoadListName(frmMain &window);

// Whether the sender check was offered or run for this sender and SMTP server, and keeping
// that it was.
bool SenderChecked(const QString &from, const QString &server);
void RememberSenderChecked(const QString &from, const QString &server);

// The leading number of a stored text ("12abc" is 12); a text without one counts as 0.
int leadingNumber(const QString &text);

} // namespace MainSettings
