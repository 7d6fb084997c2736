#include "spelling/SpellCompounds.h"

namespace SpellCompounds {
namespace {

// Whether `rest` splits into at most `parts` later parts.
bool splitsInto(QStringView rest, int parts, const PartCheck &later)
{
    if (rest.size() >= kMinPartLength && later(rest))
        return true;
    if (parts < 2)
        return false;
    for (qsizetype end = kMinPartLength; end + kMinPartLength <= rest.size(); ++end) {
        if (!later(rest.first(end)))
            continue;
        for (QStringView link : {QStringView(), QStringView(u"s"), QStringView(u"es")}) {
            if (rest.sliced(end).startsWith(link) && splitsInto(rest.sliced(end + link.size()), parts - 1, later))
                return true;
        }
    }
    return false;
}

} // namespace

bool IsCompound(QStringView word, const PartCheck &first, const PartCheck &later)
{
    for (qsizetype end = kMinFirstPartLength; end + kMinPartLength <= word.size(); ++end) {
        if (!first(word.first(end)))
            continue;
        for (QStringView link : {QStringView(), QStringView(u"s"), QStringView(u"es")}) {
            if (word.sliced(end).startsWith(link) && splitsInto(word.sliced(end + link.size()), kMaxParts - 1, later))
                return true;
        }
    }
    return false;
}

} // namespace SpellCompounds
