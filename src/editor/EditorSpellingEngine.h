#pragma once

#include "editor/EditorSpelling.h"

namespace EditorSpelling {

// The program's own spelling engine behind the editor: clsSpell with its dialog frmCheck,
// and the autocorrect list of basAutoKorrektur with its dialog frmAutoKorrektur.
Hooks engineHooks();

} // namespace EditorSpelling
