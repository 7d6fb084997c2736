#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class PlainTextField;
}

// Page "Nachricht": subject, message text with its line display, and the message's
// file, editor and PDF buttons.
class MessagePage : public QWidget {
    Q_OBJECT
public:
    explicit MessagePage(QWidget *parent = nullptr);

    QLineEdit *txtSubject() const { return m_txtSubject; }
    QPlainTextEdit *txtMsg() const { return m_txtMsg; }
    // txtMsg seen with CR LF line breaks.
    platform::PlainTextField *messageField() const { return m_messageField; }
    QPushButton *cmdNachrichtoeffnen() const { return m_cmdOeffnen; }
    QPushButton *cmdNachrichtspeichern() const { return m_cmdSpeichern; }
    QPushButton *cmdEditor() const { return m_cmdEditor; }
    QPushButton *cmdPDF() const { return m_cmdPDF; }
    // 0 "Zeile:", 1 the caret's line, 2 "Zeichen:", 3 the length of that line.
    QLabel *lblTextInfo(int index) const { return m_lblTextInfo[index]; }

    // Shows the line display under the text, or lets the text reach over its row.
    void setTextInfoVisible(bool visible);
    bool isTextInfoVisible() const;

private:
    QLineEdit *m_txtSubject;
    QPlainTextEdit *m_txtMsg;
    platform::PlainTextField *m_messageField;
    QPushButton *m_cmdOeffnen;
    QPushButton *m_cmdSpeichern;
    QPushButton *m_cmdEditor;
    QPushButton *m_cmdPDF;
    QLabel *m_lblTextInfo[4];
};
