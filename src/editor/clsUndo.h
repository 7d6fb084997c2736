#pragma once

#include "editor/clsUndoElement.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringView>

class QTimer;
namespace platform {
class TextField;
}

// Unlimited undo and redo for one text field. Changes are recorded as one step once the
// user pauses for the delay, or at once when a key that ends a word or moves the caret is
// pressed, or the mouse is pressed; a step keeps only the changed block.
class clsUndo : public QObject {
    Q_OBJECT
public:
    explicit clsUndo(QObject *parent = nullptr);

    // Watches the field; the quiet-time timer becomes a child of Controls named
    // "UndoTimer_" + the field's name. Starts a fresh history.
    bool AssignToTextBox(QObject *Controls, platform::TextField *TextBox, int Delay);
    bool Reset();
    bool TakeUndoSnapShot();
    bool Undo(int UndoSteps);
    bool Redo(int RedoSteps);

    bool canUndo() const;
    bool canRedo() const;
    int getUndoCount() const;
    int getRedoCount() const;

    bool IgnoreChange() const { return !m_tracking; }
    void setIgnoreChange(bool ignore);

    // Oldest first; the first element is the base recorded at Reset.
    const QList<clsUndoElement> &undoElements() const { return m_undo; }

    // Equal characters at the beginning (or the end) of both texts, found by comparing
    // ever smaller segments instead of single characters.
    static int CommonLength(QStringView a, QStringView b, bool fromRight);

signals:
    void StateChanged();

private:
    struct Selection {
        int start = 0;
        int length = 0;
    };

    Selection currentSelection() const;
    bool isPending() const;
    void moveSelectionMemory();
    void onChanged();
    void onKeyDown(int key, Qt::KeyboardModifiers modifiers, bool *swallow);
    void onMousePressed();
    // Moves up to `steps` elements from one list to the other, rebuilding the text from
    // each element's block on the given side.
    bool replay(QList<clsUndoElement> &from, QList<clsUndoElement> &to, int steps, bool forward);

    QPointer<platform::TextField> MyTB;
    QTimer *MyTimer = nullptr;
    QList<clsUndoElement> m_undo;
    QList<clsUndoElement> m_redo;
    bool m_tracking = false;
    QString m_lastText;
    Selection m_previousSelection;
    Selection m_latestSelection;
};
