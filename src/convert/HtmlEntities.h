#pragma once

#include <QStringView>
#include <optional>

namespace modHTML2Text {

// The character of a named entity (case matters), or nothing for an unknown name.
std::optional<QChar> lookupEntity(QStringView name);

} // namespace modHTML2Text
