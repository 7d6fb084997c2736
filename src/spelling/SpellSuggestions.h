#pragma once

#include <QString>
#include <QStringList>

// The order of the suggestions for a flagged word: closest first by an edit distance that
// knows the German keyboard and the ways German letters are spelled out.
namespace SpellSuggestions {

inline constexpr int kMaxShown = 20;

// Damerau-Levenshtein distance, letter case aside. A swap of two neighbours, a key next to
// the intended one and a doubled or undoubled letter cost less than other edits; "ae" for
// "ä" (likewise ö, ü) and "ss" for "ß" cost least.
double Distance(QStringView typed, QStringView candidate);

// The candidates closest to `typed` first, ties broken by the smaller difference in length,
// then by their given order; duplicates dropped; at most kMaxShown.
QStringList Ranked(const QString &typed, const QStringList &candidates);

} // namespace SpellSuggestions
