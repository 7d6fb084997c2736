#pragma once

#include "spelling/clsWordTree.h"

#include <QString>
#include <QStringList>

// The dictionary store: the phonetic code, loading the word file into the shared tree,
// and writing the words the user added back to it.
namespace modSpellCheck {

// A failure reported to the caller, with the number and source the user sees.
struct SpellingError {
    int number;
    QString description;
    QString source = QStringLiteral("Rechtschreibprüfung");
};
inline constexpr int kFileNotFound = 53;

// Four characters: the first character in upper case and three digits (Soundex variant that
// collapses only identical neighbouring letters). An empty word gives "000 ".
QString SoundexCode(const QString &word);

// Replaces the tree with the words of the file (Windows-1252, one per CR LF line).
// Throws SpellingError; a missing file sets the not-found state.
void LoadDictionaryFile(const QString &path);
// Appends the added words not yet written to that file. Errors are ignored.
void AppendUserWords(const QString &path);

clsWordTree &Tree();
bool NotFound();
// Words added with "&Hinzufügen", in order; written by AppendUserWords.
void AddUserWord(const QString &word);
const QStringList &AddedWords();
// A new spell-check object starts with no added words.
void ResetAddedWords();

// "woerterbuch.txt" in the program folder.
QString DefaultDictionaryPath();
// The system's German word list the dictionary is first made from.
inline const QString kSystemWordList = QStringLiteral("/usr/share/dict/ngerman");
// Writes the UTF-8 word list `source` to `target` in Windows-1252 with CR LF, when `target`
// does not exist yet. Words the code page cannot hold are left out. True when written.
bool SeedDictionary(const QString &target, const QString &source = kSystemWordList);

// The word is a number or stands in the dictionary (Haus only as written, gehen in any case).
bool IsCorrectWord(const QString &sWord);

// What the suggestion list shows for a flagged word.
struct Suggestions {
    QStringList items;
    int selected = -1; // -1: none
    bool enabled = true;
    QString changeTo; // what "Ändern in:" receives
};
inline const QString kDictionaryNotFound = QStringLiteral("Wörterbuch nicht gefunden");
inline const QString kNoSuggestions = QStringLiteral("keine Vorschläge");
Suggestions ListAlternates(const QString &sWord);

} // namespace modSpellCheck
