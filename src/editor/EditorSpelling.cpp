#include "editor/EditorSpelling.h"

#include <utility>

namespace EditorSpelling {
namespace {

Hooks &installed()
{
    static Hooks current;
    return current;
}

} // namespace

Hooks install(Hooks hooks)
{
    return std::exchange(installed(), std::move(hooks));
}

const Hooks &hooks()
{
    return installed();
}

} // namespace EditorSpelling
