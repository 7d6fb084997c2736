#pragma once

namespace platform {
class TextField;
}

// Caret information of a text field, in the field's own line terms.
namespace modTextObjektInfo {

enum InfoKind {
    CaretLine = 2,       // 1-based line of the caret (of the selection's start)
    CaretLineLength = 5, // characters of that line; with a selection, the unselected
                         // characters of the lines the selection touches
};

// Any other kind gives 0.
int GetLineInfo(const platform::TextField &field, int kind);

} // namespace modTextObjektInfo
