#pragma once

#include <QtGlobal>

namespace convert {

// Replaces each occurrence found by find(text, search, from); the search goes on after
// the occurrence, so the inserted replacement is never searched again.
template <typename Text, typename Find>
Text replaceEach(const Text &text, const Text &search, const Text &replacement, Find find)
{
    if (search.isEmpty())
        return text;
    Text out;
    out.reserve(text.size());
    qsizetype from = 0;
    qsizetype found = find(text, search, from);
    while (found >= 0) {
        out.append(text.constData() + from, found - from).append(replacement);
        from = found + search.size();
        found = find(text, search, from);
    }
    return out.append(text.constData() + from, text.size() - from);
}

} // namespace convert
