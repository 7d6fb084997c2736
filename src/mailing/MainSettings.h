#pragma once

#include <QString>

class frmMain;

// The mailing's standing data kept between runs: read from the session and the settings
// store into the window's fields, and written back when the window closes.
namespace MainSettings {

// Fills the fields from the session and from the stored values.
void LoadSettings(frmMain &window);
// Writes the window's own values (the session stores its own when they are assigned).
void SaveSettings(frmMain &window);

// The key under which the newsletter's name for List-Id is kept: one for each sender.
QString listIdKey(const QString &from);
// Keeps the list name under the sender now in the window, or shows the one kept for it.
void StoreListName(frmMain &window);
void LoadListName(frmMain &window);

// The leading number of a stored text ("12abc" is 12); a text without one counts as 0.
int leadingNumber(const QString &text);

} // namespace MainSettings
