#pragma once

#include "spelling/clsWordTree.h"
#include "spelling/modDictionarySeed.h"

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
inline const QString kSystemWordList = modDictionarySeed::kSystemWordList;
// Writes the seed words (modDictionarySeed) to `target` in Windows-1252 with CR LF, when
// `target` does not exist yet. True when written; false when it exists or no source does.
// Throws SpellingError when a source is there but cannot be read.
bool SeedDictionary(const QString &target, const QString &wordList = kSystemWordList,
                    const QString &hunspellBase = modDictionarySeed::kHunspellGerman);
// Writes the seed words to `target` again, followed by the entries of the existing file that
// the seed lacks (the user's own words), each once. Throws SpellingError; on failure the file
// stays as it was.
void RebuildDictionary(const QString &target, const QString &wordList = kSystemWordList,
                       const QString &hunspellBase = modDictionarySeed::kHunspellGerman);

// Whether a word the dictionary lacks is accepted when it joins known words (on by default).
bool CompoundWords();
void SetCompoundWords(bool on);
// The settings value ("1" or "0") that keeps the choice.
inline const QString kCompoundWordsSetting = QStringLiteral("Komposita");

// The word is a number or stands in the dictionary (Haus only as written, gehen in any case),
// or, while CompoundWords() is on, joins known words (Jahreshauptversammlung, E-Mail-Adresse).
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
// The words of the flagged word's phonetic code and the known words one edit away from it
// (a swap of two consonants changes the code), closest first, at most 20; the first selected.
Suggestions ListAlternates(const QString &sWord);

} // namespace modSpellCheck
