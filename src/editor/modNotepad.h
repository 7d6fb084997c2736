#pragma once

#include <QString>

namespace platform {
class TextField;
}

// The search state shared by the editor and its search dialog; it outlives the editor
// window, except the direction, which every opening sets back to "towards the end".
namespace modNotepad {

enum Direction { Upwards = 0, Downwards = 1 };

struct SearchState {
    QString SearchText;
    int CaseSensitive = 0; // 1: upper and lower case differ
    int SearchDirection = Downwards;
    int LastFound = 0; // caret position after the last search
    bool NewSearch = false;
};

SearchState &Search();

// Selects the next occurrence of the search text from the caret in the search direction,
// or says that there is none. A repeated search moves on from the previous match.
void FindNext(platform::TextField &field);

} // namespace modNotepad
