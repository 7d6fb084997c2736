#pragma once

#include <QWidget>

class OAuthLoginBox;
class QCheckBox;
class QLineEdit;
class SendingLimitsBox;

// Page "SMTP / POP3": servers and login.
class ServerPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerPage(QWidget *parent = nullptr);

    QLineEdit *txtPOPServer() const { return m_txtPOPServer; }
    QCheckBox *chkPOP3Login() const { return m_chkPOP3Login; }
    // The mailbox the delivery reports are read from; empty: the POP3 server's.
    QLineEdit *txtIMAPServer() const { return m_txtIMAPServer; }
    QLineEdit *txtUserName() const { return m_txtUserName; }
    QLineEdit *txtPassword() const { return m_txtPassword; }
    QLineEdit *txtServer() const { return m_txtServer; }
    QCheckBox *ckLogin() const { return m_ckLogin; }
    OAuthLoginBox *oauthLogin() const { return m_oauthLogin; }
    SendingLimitsBox *limits() const { return m_limits; }

private:
    QLineEdit *m_txtPOPServer;
    QCheckBox *m_chkPOP3Login;
    QLineEdit *m_txtIMAPServer;
    QLineEdit *m_txtUserName;
    QLineEdit *m_txtPassword;
    QLineEdit *m_txtServer;
    QCheckBox *m_ckLogin;
    OAuthLoginBox *m_oauthLogin;
    SendingLimitsBox *m_limits;
};
