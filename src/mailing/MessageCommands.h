#pragma once

#include <QObject>

class MessagePage;
class frmMain;

// The commands of the "Nachricht" page: opening and saving the message file, dropping a
// text file on the message, keeping the save and PDF buttons' states, and attaching the
// message as a PDF file.
class MessageCommands : public QObject {
    Q_OBJECT
public:
    // Connects the page's controls; lives as long as the window.
    explicit MessageCommands(frmMain *window);

    void openMessageFile();
    void saveMessageFile();
    void addMessageAsPdf();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessagePage *page() const;
    bool hasText() const;

    frmMain *m_window;
};
