#pragma once

#include "editor/NotepadMenu.h"

#include <QObject>

class QPlainTextEdit;
class QTimer;
class clsUndo;
namespace platform {
class TextField;
}

// Keeps the editor's menu items enabled as the text, the selection, the clipboard and the
// undo history allow. Rules are evaluated when something they depend on changes, never
// on a clock, so an idle editor with a long text costs nothing.
class NotepadEnabling : public QObject {
    Q_OBJECT
public:
    NotepadEnabling(const NotepadMenu &menu, QPlainTextEdit *edit, platform::TextField *field, clsUndo *undo);

    // Right after loading nothing is selected: cutting and pasting start disabled.
    void applyAtLoad();
    // "&Einfügen" follows the clipboard.
    void refreshPaste();

private:
    void onSelectionChanged();
    void onTextChanged();
    void onKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void afterKeyOrMouseUp();

    NotepadMenu m_menu;
    QPlainTextEdit *m_edit;
    // A burst of changes (a paste, a conversion) looks for "<body" only once.
    QTimer *m_bodyCheck;
};
