#pragma once

#include "mail/OAuthCodeFlow.h"
#include "mailing/OAuthAccount.h"

#include <QGroupBox>

class clsSendMail;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login choice of the SMTP/POP3 page: the password, or OAuth2 with Microsoft, Google or
// another provider, with the client ID of the user's app registration, and the login itself
// in the browser or with a code on another device.
class OAuthLoginBox : public QGroupBox {
    Q_OBJECT
public:
    explicit OAuthLoginBox(QWidget *parent = nullptr);

    QComboBox *cboAnmeldung() const { return m_cboAnmeldung; }
    OAuthProvider::Kind kind() const;
    // The provider as the fields describe it.
    OAuthProvider provider() const;

    // Stored values and the kept login.
    void load();
    void save() const;

    // Hands the login to the session before a run: the password, or the OAuth2 tokens. False
    // (with a box) when OAuth2 is chosen and nobody has logged in yet: that login belongs
    // before the run, never in the middle of one.
    bool applyLogin(clsSendMail &session);

    // Opens the provider's page; tests put a client that follows the redirect here.
    static void setBrowser(OAuthCodeFlow::Browser browser);

signals:
    // Whether the password field is of any use.
    void passwordNeeded(bool needed);

private:
    void choose(int index);
    void browserLogin();
    void deviceLogin();
    void finishLogin(const OAuthGrant &grant);
    void showState();

    QComboBox *m_cboAnmeldung;
    QLineEdit *m_txtClientId;
    QLineEdit *m_txtAuthUrl;
    QLineEdit *m_txtTokenUrl;
    QLineEdit *m_txtDeviceUrl;
    QLineEdit *m_txtScope;
    QLabel *m_lblHilfe;
    QLabel *m_lblStatus;
    QPushButton *m_cmdBrowser;
    QPushButton *m_cmdDevice;
    QList<QWidget *> m_oauthOnly;
    OAuthAccount m_account;
};
