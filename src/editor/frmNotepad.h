#pragma once

#include "editor/EditorSpelling.h"
#include "editor/NotepadMenu.h"

#include <QMainWindow>
#include <memory>

class NotepadEnabling;
class NotepadPreview;
class QFrame;
class QLabel;
class QPlainTextEdit;
class clsUndo;
namespace platform {
class PlainTextField;
}

// The message editor: a full-window text field on a copy of the message text, with undo
// and redo, search, formatting, statistics, preview and spelling. The text goes back to the
// main window through "&zurück zu Brevanto"; closing it any other way with changes asks
// whether to take them over, discard them or stay. The window deletes itself when closed.
class frmNotepad : public QMainWindow {
    Q_OBJECT
public:
    frmNotepad(const QString &messageText, QWidget *owner);
    ~frmNotepad() override;

    QPlainTextEdit *txtNote() const { return m_txtNote; }
    platform::PlainTextField *noteField() const { return m_noteField; }
    clsUndo *UndoTB() const { return m_undo; }
    EditorSpelling::SpellChecker *SpellChecker() const { return m_spellChecker.get(); }

    // Handed to the spell check; nothing sets it.
    bool bCheckFromStart = false;

    void ArrangeEditor();

signals:
    // "&zurück zu Brevanto": the text for the main window's message.
    void textReturned(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectCommands();
    void connectTextKeys();
    void refreshTextInfo();
    void autoCorrect();
    void openSearchDialog();
    void findNext();
    void spellCheck();
    void rebuildDictionary();
    void showStatistics();
    void backToFocus();
    // Writes the autocorrect list back; runs once, however the window ends.
    void saveAutoCorrectList();

    QWidget *m_client;
    QPlainTextEdit *m_txtNote;
    platform::PlainTextField *m_noteField;
    QLabel *m_lblTextInfo[4];
    QFrame *m_fraSep;
    NotepadMenu m_menu;
    clsUndo *m_undo;
    NotepadEnabling *m_enabling;
    NotepadPreview *m_preview;
    std::unique_ptr<EditorSpelling::SpellChecker> m_spellChecker;
    bool m_listSaved = false;
    // The text as the main window has it: anything else is a change not taken over yet.
    QString m_returnedText;
    bool m_returning = false;
};
