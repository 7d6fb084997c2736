#pragma once

#include <QString>
#include <QStringList>

// Where the first dictionary comes from: the system's German word list, together with the
// full forms of hunspell's German dictionary when the system has it (the word list alone
// holds few inflected forms).
namespace modDictionarySeed {

inline const QString kSystemWordList = QStringLiteral("/usr/share/dict/ngerman");
// hunspell's German dictionary: this path with ".dic" and ".aff".
inline const QString kHunspellGerman = QStringLiteral("/usr/share/hunspell/de_DE");

struct Sources {
    QString wordList = kSystemWordList;
    QString hunspellBase = kHunspellGerman;
};

// Every word hunspell's dictionary at `base` accepts on its own, expanded from its affix rules
// with `unmunch` (Debian hunspell-tools). Empty when the dictionary or the tool is missing.
// Throws modSpellCheck::SpellingError when they are there but fail.
QStringList HunspellFullForms(const QString &base);

// The seed's words, each once: the word list in its order, then the full forms it lacks.
// Words the dictionary's code page cannot hold are left out.
QStringList SeedWords(const Sources &sources);

} // namespace modDictionarySeed
