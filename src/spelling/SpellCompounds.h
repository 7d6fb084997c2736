#pragma once

#include <QStringView>
#include <functional>

// German joins words freely: Jahreshauptversammlung is Jahr, Haupt and Versammlung with a
// linking "es". A word that no dictionary lists may still be such a compound.
namespace SpellCompounds {

// Shorter parts would let too many typing errors pass as compounds of little words; a first
// part of three letters is mostly a small word (aus, das, gar) that joins with anything.
inline constexpr int kMinPartLength = 3;
inline constexpr int kMinFirstPartLength = 4;
inline constexpr int kMaxParts = 3;

using PartCheck = std::function<bool(QStringView)>;

// Whether `word` is two or three parts of at least kMinPartLength letters (the first of at
// least kMinFirstPartLength), each but the last optionally followed by a linking "s" or "es".
// `first` judges the first part as written, `later` every other part as it stands inside the
// word (in small letters).
bool IsCompound(QStringView word, const PartCheck &first, const PartCheck &later);

} // namespace SpellCompounds
