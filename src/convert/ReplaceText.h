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
    for (qsizetype found; (found = find(text, search, from)) >= 0; from = found + search.size())
        out.append(text.constData() + from, found - from).append(replacement);
    return out.append(text.constData() + from, text.size() - from);
}

} // namespace convert
