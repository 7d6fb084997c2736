#pragma once

#include "platform/TextField.h"

#include <QList>
#include <QString>

// The autocorrect list ("Ersetzen:" -> "Durch:") shared by the editor and its dialog, its file
// "wortliste.dat", and the correction of the word just typed.
namespace basAutoKorrektur {

struct Entry {
    QString wrong;
    QString right;
};
inline constexpr int kMaxEntries = 100;

const QList<Entry> &Entries();
// Appends an entry; false (and nothing added) when the list is full.
bool AddEntry(const QString &wrong, const QString &right);
// 0-based index.
void SetEntry(int index, const QString &wrong, const QString &right);
void RemoveEntry(int index);
void ClearList();

// "wortliste.dat" in the program folder.
QString ListFilePath();
// Reads pairs of lines (Windows-1252, CR LF) when the file exists: at most 100 pairs, a last
// line without its pair is ignored. A missing file leaves the list as it is.
void LoadList(const QString &path = ListFilePath());
// Replaces the file by the whole list. A failure shows a German message; the old file stays.
bool SaveList(const QString &path = ListFilePath());

// The list as the dialog shows it: columns of 20 and 25 characters, one line per entry.
QString ListText();

// Replaces the word before the caret by its correction. True when it did.
bool AutoCorrectWord(platform::TextField &field);
// Runs AutoCorrectWord for the keys that finish a word: a typed blank, Enter, Tab, and the
// Right arrow key when a blank follows the caret. Call it before the key takes effect.
bool AutoCorrectOnKey(platform::TextField &field, int qtKey, const QString &typed);

} // namespace basAutoKorrektur
