#pragma once

class AttachmentPage;
class MessagePage;
class OptionValues;
class OptionsPage;
class PictureBox;
class ProtocolPage;
class QLineEdit;
class QPushButton;
class QWidget;
class RecipientPage;
class SenderPage;
class ServerPage;

// What the mailing run reads from and shows in the main window, handed over by the window
// so that the run needs no knowledge of the window class itself.
struct MainWindowParts {
    QWidget *window;
    MessagePage *message;
    AttachmentPage *attachments;
    RecipientPage *recipients;
    SenderPage *sender;
    OptionsPage *options;
    ServerPage *server;
    ProtocolPage *protocol;
    OptionValues *optionValues;
    PictureBox *progress;
    QPushButton *send;
    // Working fields of the run; never shown.
    QLineEdit *to;
    QLineEdit *toName;
    QLineEdit *bcc;
};
