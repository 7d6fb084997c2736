#include "mailing/OAuthLoginBox.h"

#include "mail/OAuthDeviceFlow.h"
#include "mail/clsSendMail.h"
#include "mailing/PageWidgets.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageWidgets;

namespace {

OAuthCodeFlow::Browser &browserSeam()
{
    static OAuthCodeFlow::Browser browser = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return browser;
}

QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QString());
}

void store(const QString &name, const QString &value)
{
    platform::SaveSetting(platform::kAppName, platform::kSection, name, value);
}

const QString kKindSetting = QStringLiteral("Anmeldung");

struct Field {
    const char *name;
    const char *setting;
    const char *label;
    const char *tip;
};

const Field kFields[] = {
    {"txtClientId", "OAuthClientId",
     "Client-ID:", "Die Anwendungs-ID (Client-ID) Ihrer eigenen App-Registrierung beim Anbieter."},
    {"txtAuthUrl", "OAuthAutorisierung", "Autorisierung:", "Adresse der Anmeldeseite (Autorisierungs-Endpunkt)."},
    {"txtTokenUrl", "OAuthToken", "Token:", "Adresse, an der die Zugangstoken ausgegeben werden (Token-Endpunkt)."},
    {"txtDeviceUrl", "OAuthGeraet", "Geräte-Anmeldung:",
     "Adresse für die Anmeldung mit Code auf einem anderen Gerät; leer, wenn der Anbieter sie nicht anbietet."},
    {"txtScope", "OAuthBereich",
     "Bereich (Scope):", "Die Berechtigungen, um die gebeten wird, durch Leerzeichen getrennt."},
};

} // namespace

void OAuthLoginBox::setBrowser(OAuthCodeFlow::Browser browser)
{
    browserSeam() = std::move(browser);
}

OAuthLoginBox::OAuthLoginBox(QWidget *parent) : QGroupBox(QStringLiteral("Anmeldung"), parent)
{
    m_cboAnmeldung = new QComboBox(this);
    m_cboAnmeldung->setObjectName(QStringLiteral("cboAnmeldung"));
    m_cboAnmeldung->addItems({QStringLiteral("Passwort"), QStringLiteral("OAuth2 – Microsoft"),
                              QStringLiteral("OAuth2 – Google"), QStringLiteral("OAuth2 – anderer Anbieter")});
    m_cboAnmeldung->setToolTip(QStringLiteral("Wie sich Brevanto beim Server anmeldet."));

    auto *grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(boldLabel(QStringLiteral("Verfahren:"), this), row, 0);
    grid->addWidget(m_cboAnmeldung, row++, 1);
    QLineEdit **edits[] = {&m_txtClientId, &m_txtAuthUrl, &m_txtTokenUrl, &m_txtDeviceUrl, &m_txtScope};
    for (int i = 0; i < 5; ++i) {
        QLabel *label = boldLabel(QString::fromUtf8(kFields[i].label), this);
        *edits[i] = textBox(QString::fromLatin1(kFields[i].name), QString::fromUtf8(kFields[i].tip), this);
        grid->addWidget(label, row, 0);
        grid->addWidget(*edits[i], row++, 1);
        m_oauthOnly << label << *edits[i];
    }
    m_lblHilfe = new QLabel(this);
    m_lblHilfe->setObjectName(QStringLiteral("lblOAuthHilfe"));
    m_lblHilfe->setWordWrap(true);
    grid->addWidget(m_lblHilfe, row++, 1);
    m_cmdBrowser = captionButton(QStringLiteral("cmdOAuthBrowser"), QStringLiteral("Im Browser anmelden..."),
                                 QStringLiteral("Öffnet die Anmeldeseite des Anbieters im Standardbrowser."), this);
    m_cmdDevice = captionButton(QStringLiteral("cmdOAuthGeraet"), QStringLiteral("Mit Code anmelden..."),
                                QStringLiteral("Zeigt einen Code, den Sie auf einem anderen Gerät eingeben."), this);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblOAuthStatus"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdBrowser);
    buttons->addWidget(m_cmdDevice);
    buttons->addWidget(m_lblStatus, 1);
    grid->addLayout(buttons, row++, 1);
    m_oauthOnly << m_lblHilfe << m_cmdBrowser << m_cmdDevice << m_lblStatus;

    connect(m_cboAnmeldung, &QComboBox::currentIndexChanged, this, &OAuthLoginBox::choose);
    connect(m_cmdBrowser, &QPushButton::clicked, this, &OAuthLoginBox::browserLogin);
    connect(m_cmdDevice, &QPushButton::clicked, this, &OAuthLoginBox::deviceLogin);
    connect(m_txtDeviceUrl, &QLineEdit::textChanged, this, &OAuthLoginBox::showState);
    choose(0);
}

OAuthProvider::Kind OAuthLoginBox::kind() const
{
    return OAuthProvider::Kind(m_cboAnmeldung->currentIndex());
}

OAuthProvider OAuthLoginBox::provider() const
{
    OAuthProvider provider;
    provider.kind = kind();
    provider.clientId = m_txtClientId->text().trimmed();
    provider.authorizationUrl = m_txtAuthUrl->text().trimmed();
    provider.tokenUrl = m_txtTokenUrl->text().trimmed();
    provider.deviceUrl = m_txtDeviceUrl->text().trimmed();
    provider.scope = m_txtScope->text().simplified();
    return provider;
}

// Microsoft and Google fill in their endpoints and scope; another provider's are typed in.
void OAuthLoginBox::choose(int index)
{
    const auto chosen = OAuthProvider::Kind(index);
    const bool oauth = chosen != OAuthProvider::Kind::Password;
    for (QWidget *widget : std::as_const(m_oauthOnly))
        widget->setVisible(oauth);
    const bool preset = chosen == OAuthProvider::Kind::Microsoft || chosen == OAuthProvider::Kind::Google;
    if (preset) {
        const OAuthProvider fixed = OAuthProvider::preset(chosen);
        m_txtAuthUrl->setText(fixed.authorizationUrl);
        m_txtTokenUrl->setText(fixed.tokenUrl);
        m_txtDeviceUrl->setText(fixed.deviceUrl);
        m_txtScope->setText(fixed.scope);
    }
    for (QLineEdit *edit : {m_txtAuthUrl, m_txtTokenUrl, m_txtDeviceUrl, m_txtScope})
        edit->setReadOnly(preset);
    m_lblHilfe->setText(OAuthProvider::helpText(chosen));
    showState();
    emit passwordNeeded(!oauth);
}

void OAuthLoginBox::showState()
{
    m_cmdDevice->setEnabled(!m_txtDeviceUrl->text().trimmed().isEmpty());
    m_lblStatus->setText(m_account.loggedIn() ? QStringLiteral("Angemeldet.") : QStringLiteral("Nicht angemeldet."));
}

void OAuthLoginBox::load()
{
    const int index = stored(kKindSetting).toInt();
    QLineEdit *edits[] = {m_txtClientId, m_txtAuthUrl, m_txtTokenUrl, m_txtDeviceUrl, m_txtScope};
    for (int i = 0; i < 5; ++i)
        edits[i]->setText(stored(QString::fromLatin1(kFields[i].setting)));
    m_cboAnmeldung->setCurrentIndex(index >= 0 && index < m_cboAnmeldung->count() ? index : 0);
    choose(m_cboAnmeldung->currentIndex());
    m_account.setProvider(provider());
    const QString error = m_account.loadKept();
    if (!error.isEmpty())
        platform::showMessageBox(error, platform::kAppTitle, platform::BoxIcon::Error);
    showState();
}

void OAuthLoginBox::save() const
{
    store(kKindSetting, QString::number(m_cboAnmeldung->currentIndex()));
    const QLineEdit *edits[] = {m_txtClientId, m_txtAuthUrl, m_txtTokenUrl, m_txtDeviceUrl, m_txtScope};
    for (int i = 0; i < 5; ++i)
        store(QString::fromLatin1(kFields[i].setting), edits[i]->text().trimmed());
}

bool OAuthLoginBox::applyLogin(clsSendMail &session)
{
    if (kind() == OAuthProvider::Kind::Password) {
        session.setOAuthTokenSource(nullptr);
        return true;
    }
    m_account.setProvider(provider());
    if (!m_account.loggedIn()) {
        platform::showMessageBox(QStringLiteral("Bitte melden Sie sich vor dem Versand mit OAuth2 an: Seite "
                                                "„SMTP / POP3“, „Im Browser anmelden...“ oder „Mit Code anmelden...“."),
                                 platform::kAppTitle, platform::BoxIcon::Error);
        return false;
    }
    session.setOAuthTokenSource(m_account.tokens());
    return true;
}

void OAuthLoginBox::browserLogin()
{
    const OAuthProvider chosen = provider();
    if (const QString missing = chosen.missing(); !missing.isEmpty() || chosen.authorizationUrl.isEmpty()) {
        platform::showMessageBox(missing.isEmpty() ? QStringLiteral("Für die Anmeldung im Browser fehlt die "
                                                                    "Adresse der Autorisierung.")
                                                   : missing,
                                 platform::kAppTitle, platform::BoxIcon::Error);
        return;
    }
    // Until the browser sends the user back, a window says what to do and lets the user give up.
    QDialog waiting(window());
    waiting.setObjectName(QStringLiteral("frmOAuthBrowser"));
    waiting.setWindowTitle(QStringLiteral("Anmeldung im Browser"));
    auto *text = new QLabel(QStringLiteral("Die Anmeldeseite des Anbieters ist im Browser geöffnet. Melden Sie sich "
                                           "dort an; dieses Fenster schließt sich danach von selbst."),
                            &waiting);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &waiting);
    auto *layout = new QVBoxLayout(&waiting);
    layout->addWidget(text);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &waiting, &QDialog::reject);
    m_lblStatus->setText(QStringLiteral("Anmeldung im Browser läuft..."));
    setEnabled(false);
    const OAuthGrant grant =
        OAuthCodeFlow::login(chosen, browserSeam(), 300, [&waiting](const std::function<void()> &cancel) {
            connect(&waiting, &QDialog::rejected, &waiting, cancel);
            waiting.open();
        });
    setEnabled(true);
    waiting.hide();
    finishLogin(grant);
}

void OAuthLoginBox::deviceLogin()
{
    const OAuthProvider chosen = provider();
    if (const QString missing = chosen.missing(); !missing.isEmpty()) {
        platform::showMessageBox(missing, platform::kAppTitle, platform::BoxIcon::Error);
        return;
    }
    OAuthDeviceFlow flow(chosen);
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("frmOAuthGeraet"));
    dialog.setWindowTitle(QStringLiteral("Anmeldung mit Code"));
    auto *text = new QLabel(&dialog);
    text->setObjectName(QStringLiteral("lblGeraetecode"));
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text->setOpenExternalLinks(true);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(&dialog, &QDialog::rejected, &flow, &OAuthDeviceFlow::cancel);
    connect(&flow, &OAuthDeviceFlow::codeReady, &dialog, [&](const QString &code, const QUrl &link, const QUrl &) {
        text->setText(QStringLiteral("Öffnen Sie auf einem beliebigen Gerät die Seite<br><a href=\"%1\">%1</a><br>"
                                     "und geben Sie dort diesen Code ein:<br><b style=\"font-size:x-large\">%2</b><br>"
                                     "Dieses Fenster schließt sich, sobald die Anmeldung bestätigt ist.")
                          .arg(link.toString().toHtmlEscaped(), code.toHtmlEscaped()));
        dialog.open();
    });
    m_lblStatus->setText(QStringLiteral("Anmeldung mit Code läuft..."));
    setEnabled(false);
    const OAuthGrant grant = flow.run();
    setEnabled(true);
    dialog.hide();
    finishLogin(grant);
}

void OAuthLoginBox::finishLogin(const OAuthGrant &grant)
{
    if (!grant.ok()) {
        showState();
        platform::showMessageBox(QStringLiteral("Die Anmeldung mit OAuth2 ist nicht gelungen.\n") + grant.error,
                                 platform::kAppTitle, platform::BoxIcon::Error);
        return;
    }
    m_account.setProvider(provider());
    const QString keepError = m_account.takeGrant(grant);
    showState();
    if (!keepError.isEmpty())
        platform::showMessageBox(keepError +
                                     QStringLiteral("\nDie Anmeldung bleibt verschlüsselt in den Einstellungen."),
                                 platform::kAppTitle, platform::BoxIcon::Error);
}
