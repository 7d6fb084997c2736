#pragma once

#include <QString>

// How the spell check cuts a text into words. Positions inside the text run from 1, as the
// scan counts them; a word's start is the number of characters before it.
namespace SpellWords {

// Letters A-Z, a-z, digits, "-" and the German umlauts and ß.
bool isWordCharacter(QChar c);

// The position of the last word character before the first divider at or after lStartPos
// (1 when 0), or text length + 1 when no divider follows. An apostrophe between two letters
// (geht's) and abbreviations like z.B. belong to the word.
int getNextWordDivider(const QString &text, int lStartPos);

// The word starting at wordStart follows a period that ends a sentence, directly or after
// exactly one blank. The period of an abbreviation does not count.
bool IsSentenceStart(const QString &text, int wordStart);

// The word begins with a number other than zero (2te, 3D, -5, 1990er; not 0).
bool BeginsWithNonZeroNumber(QStringView word);
// The word is a number (0, -12, 3,5, 1.5e3).
bool IsNumber(QStringView word);
// The word has no letter or digit (a dash between words).
bool HasNoLetterOrDigit(QStringView word);

// Without leading and trailing blanks (only blanks, as the word scan leaves them).
QString trimBlanks(const QString &text);

} // namespace SpellWords
