#pragma once

#include <QString>

class QListWidget;
class QWidget;

// Window helpers shared by the main window and its dialogs. Text-field helpers accept
// QLineEdit and QPlainTextEdit; other widgets are left alone.
namespace Module1 {

// The background of the field that has the focus (red 181, green 190, blue 214).
inline constexpr unsigned kFocusRed = 181, kFocusGreen = 190, kFocusBlue = 214;

void SelectAllText(QWidget *textField);
// Highlights the field and selects its whole text.
void SetFocusColor(QWidget *textField);
void ResetFocusColor(QWidget *textField);

// Centres `window` over `owner`, or on the screen when there is no owner.
void CenterForm(QWidget *window, QWidget *owner = nullptr);

// Replaces the sunken edge of a text field or list by a thin flat line.
void MakeFlatBorder(QWidget *control);

// The list's tooltip becomes the entry under the pointer height y, or `defaultText`
// below the last entry.
void ShowListItemTip(QListWidget *list, int y, const QString &defaultText);

// Width in pixels of the widest entry in the list's font, with its details, plus 5.
int GetMaxItemWidth(const QListWidget *list);

// Horizontal scrolling only when an entry is wider than the list.
void UpdateHorizontalExtent(QListWidget *list);

} // namespace Module1
