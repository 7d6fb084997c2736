#include "editor/modNotepad.h"

#include "platform/MessageBox.h"
#include "platform/TextField.h"

namespace modNotepad {

SearchState &Search()
{
    static SearchState state;
    return state;
}

void FindNext(platform::TextField &field)
{
    SearchState &state = Search();
    const int caret = field.selStart();
    const int from = !state.NewSearch && caret == state.LastFound ? caret + 1 : caret;
    const Qt::CaseSensitivity sensitivity = state.CaseSensitive == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString text = field.text();

    qsizetype found = -1;
    if (state.SearchDirection == Downwards)
        found = text.indexOf(state.SearchText, from, sensitivity);
    else if (from >= 2) // upwards: starts from two before the position down to the first character
        found = text.lastIndexOf(state.SearchText, from - 2, sensitivity);

    if (found >= 0) {
        field.setSelStart(int(found));
        field.setSelLength(int(state.SearchText.size()));
    } else {
        platform::showMessageBox(QLatin1Char('"') + state.SearchText + QStringLiteral("\" kann nicht gefunden werden!"),
                                 platform::kAppTitle, platform::BoxIcon::Information);
    }
    state.LastFound = field.selStart();
    state.NewSearch = false;
}

} // namespace modNotepad
