#pragma once

#include <QWidget>

class AttachmentPage;
class clsSendMail;
class MailingRun;
class MessagePage;
class OptionValues;
class OptionsPage;
class PictureBox;
class ProtocolPage;
class QLineEdit;
class QPushButton;
class QTabWidget;
class RecipientPage;
class SenderPage;
class ServerPage;

// The main window of a mailing: the banner strip, the seven pages of TabDaten, the four
// command buttons, the progress bar and the hidden working fields. What the window does
// lives beside it, one concern per file.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The window's one mail session; it lives until the window closes.
    clsSendMail *poSendMail() const { return m_poSendMail; }

    // Empties every text field of the window, hidden ones, password and message included.
    void ClearTextBoxesOnForm();
    // Subject, message and reply address emptied; the rest back at the stored values.
    void Reset();
    // Closes every window of the program, this one last.
    void Exit();

    MessagePage *messagePage() const { return m_messagePage; }
    AttachmentPage *attachmentPage() const { return m_attachmentPage; }
    RecipientPage *recipientPage() const { return m_recipientPage; }
    SenderPage *senderPage() const { return m_senderPage; }
    OptionsPage *optionsPage() const { return m_optionsPage; }
    ServerPage *serverPage() const { return m_serverPage; }
    OptionValues *optionValues() const { return m_optionValues; }
    MailingRun *mailingRun() const { return m_mailingRun; }

    QTabWidget *TabDaten() const { return m_tabDaten; }
    PictureBox *picBorder() const { return m_picBorder; }
    PictureBox *picProgress() const { return m_picProgress; }
    QPushButton *cmdSend() const { return m_cmdSend; }
    QPushButton *cmdReset() const { return m_cmdReset; }
    QPushButton *cmdInfo() const { return m_cmdInfo; }
    QPushButton *cmdExit() const { return m_cmdExit; }
    // Working fields of the mailing run; never shown.
    QLineEdit *txtTo() const { return m_txtTo; }
    QLineEdit *txtToName() const { return m_txtToName; }
    QLineEdit *txtBcc() const { return m_txtBcc; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();
    void connectCommands();
    void load();
    QWidget *buildWorkingFields();

    clsSendMail *m_poSendMail = nullptr;
    MessagePage *m_messagePage;
    AttachmentPage *m_attachmentPage;
    RecipientPage *m_recipientPage;
    SenderPage *m_senderPage;
    OptionsPage *m_optionsPage;
    ServerPage *m_serverPage;
    ProtocolPage *m_protocolPage;
    OptionValues *m_optionValues;
    MailingRun *m_mailingRun;
    QTabWidget *m_tabDaten;
    PictureBox *m_picBorder;
    PictureBox *m_picProgress;
    QPushButton *m_cmdSend;
    QPushButton *m_cmdReset;
    QPushButton *m_cmdInfo;
    QPushButton *m_cmdExit;
    QLineEdit *m_txtTo;
    QLineEdit *m_txtToName;
    QLineEdit *m_txtBcc;
    QObject *m_settingsSaver = nullptr;
};
