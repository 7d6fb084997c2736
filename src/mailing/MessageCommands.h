#pragma once

#include <QObject>
#include <QPointer>

class MessagePage;
class frmNotepad;
class frmMain;

// The commands of the "Nachricht" page: opening and saving the message file, dropping a
// text file on the message, keeping the save and PDF buttons' states, attaching the
// message as a PDF file, and opening the message editor.
class MessageCommands : public QObject {
    Q_OBJECT
public:
    // Connects the page's controls; lives as long as the window.
    explicit MessageCommands(frmMain *window);

    void openMessageFile();
    void saveMessageFile();
    void addMessageAsPdf();
    // One editor at a time: a second request brings the open one to the front.
    void openEditor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessagePage *page() const;
    bool hasText() const;

    frmMain *m_window;
    QPointer<frmNotepad> m_editor;
};
