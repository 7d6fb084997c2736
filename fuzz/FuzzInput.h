#pragma once

#include "platform/MessageBox.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace fuzzing {

// The input bytes read as UTF-16, so every code unit can occur: NUL, characters outside
// Latin-1 and lone surrogates.
inline QString textFrom(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}

// Nobody answers boxes while fuzzing.
inline void silenceMessageBoxes()
{
    platform::setMessageBoxHandler([](const platform::BoxRequest &) { return platform::BoxAnswer::Ok; });
}

} // namespace fuzzing
