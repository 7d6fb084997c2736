#include "mailing/ServerPage.h"

#include "mailing/OAuthLoginBox.h"
#include "mailing/PageWidgets.h"
#include "mailing/SendingLimitsBox.h"
#include "crypto/KeptSecret.h"
#include "platform/SecretStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace PageWidgets;

namespace {
const QString kLoginTip =
    QStringLiteral("Beim Versenden der Nachrichten ist ein Login beim  SMTP-Server erforderlich.");
} // namespace

ServerPage::ServerPage(QWidget *parent) : QWidget(parent)
{
    auto *frame = new QGroupBox(QStringLiteral("POP3 / SMTP - Optionen"), this);
    m_txtPOPServer = textBox(QStringLiteral("txtPOPServer"),
                             QStringLiteral("Name des POP3-Servers; einen anderen Port als 110 mit Doppelpunkt "
                                            "anhängen, z. B. pop.example.org:995 (995: verschlüsselt von Anfang an)."),
                             frame);
    m_chkPOP3Login = new QCheckBox(QStringLiteral("POP3-Login ist erforderlich"), frame);
    m_chkPOP3Login->setObjectName(QStringLiteral("chkPOP3Login"));
    m_chkPOP3Login->setToolTip(kLoginTip);
    m_txtIMAPServer = textBox(
        QStringLiteral("txtIMAPServer"),
        QStringLiteral("Für „Unzustellbare abrufen“: Name des IMAP-Servers des Absenderpostfachs; einen anderen Port "
                       "als 143 mit Doppelpunkt anhängen, z. B. imap.example.org:993 (993: verschlüsselt von Anfang "
                       "an). Leer: das Postfach wird über den POP3-Server gelesen."),
        frame);
    m_txtUserName = textBox(QStringLiteral("txtUserName"),
                            QStringLiteral("Geben Sie hier den Benutzernamen für das Login ein."), frame);
    m_txtPassword =
        textBox(QStringLiteral("txtPassword"), QStringLiteral("Geben Sie hier das Kennwort für das Login ein."), frame);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style's own mask character is.
    m_txtPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    m_txtServer = textBox(QStringLiteral("txtServer"),
                          QStringLiteral("Geben Sie hier den Namen des  SMTP - Servers ein. Einen anderen Port als 25 "
                                         "mit Doppelpunkt anhängen, z. B. smtp.example.org:587 oder "
                                         "smtp.example.org:465 (465: verschlüsselt von Anfang an)."),
                          frame);
    m_ckLogin =
        new QCheckBox(QStringLiteral("SMTP-Login ist erforderlich (Benutzername/Kennwort wie bei POP3)"), frame);
    m_ckLogin->setObjectName(QStringLiteral("ckLogin"));
    m_ckLogin->setToolTip(kLoginTip);

    auto *grid = new QGridLayout(frame);
    int row = 0;
    grid->addWidget(boldLabel(QStringLiteral("POP3 Server:"), frame), row, 0);
    grid->addWidget(m_txtPOPServer, row++, 1);
    grid->addWidget(m_chkPOP3Login, row++, 1);
    grid->addWidget(boldLabel(QStringLiteral("IMAP Server:"), frame), row, 0);
    grid->addWidget(m_txtIMAPServer, row++, 1);
    grid->addWidget(boldLabel(QStringLiteral("Benutzername:"), frame), row, 0);
    grid->addWidget(m_txtUserName, row++, 1);
    grid->addWidget(boldLabel(QStringLiteral("Kennwort:"), frame), row, 0);
    grid->addWidget(m_txtPassword, row++, 1);
    grid->addWidget(boldLabel(QStringLiteral("SMTP Server:"), frame), row, 0);
    grid->addWidget(m_txtServer, row++, 1);
    grid->addWidget(m_ckLogin, row++, 1);
    if (!platform::SecretStore::available()) {
        auto *notice = new QLabel(KeptSecret::kNoKeyringNotice, frame);
        notice->setObjectName(QStringLiteral("lblSchluesselbund"));
        notice->setWordWrap(true);
        grid->addWidget(notice, row++, 1);
    }
    grid->setRowStretch(row, 1);

    m_oauthLogin = new OAuthLoginBox(this);
    // With OAuth2 the token takes the password's place, and the SMTP login is what it is for.
    connect(m_oauthLogin, &OAuthLoginBox::passwordNeeded, this, [this](bool needed) {
        m_txtPassword->setEnabled(needed);
        if (!needed)
            m_ckLogin->setChecked(true);
    });
    m_limits = new SendingLimitsBox(this);
    // A provider's figures are offered once its server has been entered.
    connect(m_txtServer, &QLineEdit::editingFinished, this,
            [this] { m_limits->offerPreset(m_txtServer->text(), SendingLimitsBox::Fill::IfEmpty); });

    // The logins and the limits make the page taller than its tab at the window's first
    // size: it scrolls instead of squeezing the server fields.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    column->addWidget(m_oauthLogin);
    column->addWidget(m_limits);
    column->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
}
