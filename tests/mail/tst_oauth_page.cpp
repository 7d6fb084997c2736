#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "ServerState.h"
#include "crypto/modEncrypt.h"
#include "mail/clsSendMail.h"
#include "mailing/OAuthLoginBox.h"
#include "mailing/frmMain.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

namespace {

QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QStringLiteral("<missing>"));
}

template <typename T> T *control(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

// The login choice on the SMTP/POP3 page and the logins started there.
class tst_oauth_page : public QObject {
    Q_OBJECT
    QJsonObject m_server;
    QNetworkAccessManager m_http;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server["http"].toInt()); }

    void chooseLocalProvider(frmMain &window)
    {
        control<QComboBox>(window, "cboAnmeldung")->setCurrentIndex(3);
        control<QLineEdit>(window, "txtClientId")->setText(m_server["client_id"].toString());
        control<QLineEdit>(window, "txtAuthUrl")->setText(base() + QStringLiteral("/authorize"));
        control<QLineEdit>(window, "txtTokenUrl")->setText(base() + QStringLiteral("/token"));
        control<QLineEdit>(window, "txtDeviceUrl")->setText(base() + QStringLiteral("/device"));
        control<QLineEdit>(window, "txtScope")->setText(QStringLiteral("smtp.send offline_access"));
    }

    // The browser: fetches the provider's page and follows its redirect back to the program.
    void installFollowingBrowser()
    {
        OAuthLoginBox::setBrowser([this](const QUrl &url) {
            QNetworkReply *reply = m_http.get(QNetworkRequest(url));
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            return true;
        });
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER(server, "oauth");
        m_server = server;
        installFollowingBrowser();
    }
    void init() { QSettings(platform::kAppName, platform::kAppName).clear(); }

    void choiceFillsTheProvider_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("device");
        QTest::addRow("Microsoft") << 1 << "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
                                   << "https://outlook.office.com/SMTP.Send offline_access"
                                   << "entra.microsoft.com" << true;
        QTest::addRow("Google") << 2 << "https://accounts.google.com/o/oauth2/v2/auth"
                                << "https://mail.google.com/"
                                << "console.cloud.google.com" << false;
    }
    void choiceFillsTheProvider()
    {
        QFETCH(int, index);
        QFETCH(QString, authorization);
        QFETCH(QString, scope);
        QFETCH(QString, help);
        QFETCH(bool, device);
        frmMain window;
        auto *choice = control<QComboBox>(window, "cboAnmeldung");
        QCOMPARE(choice->itemText(index).left(9), QStringLiteral("OAuth2 – "));
        // The page need not be the one shown: what counts is whether the field is hidden.
        QVERIFY(control<QLineEdit>(window, "txtClientId")->isHidden());
        choice->setCurrentIndex(index);
        auto *authUrl = control<QLineEdit>(window, "txtAuthUrl");
        QCOMPARE(authUrl->text(), authorization);
        QVERIFY(authUrl->isReadOnly());
        QCOMPARE(control<QLineEdit>(window, "txtScope")->text(), scope);
        QVERIFY(control<QLabel>(window, "lblOAuthHilfe")->text().contains(help));
        QCOMPARE(control<QPushButton>(window, "cmdOAuthGeraet")->isEnabled(), device);
        QVERIFY(!control<QLineEdit>(window, "txtClientId")->isHidden());
        QVERIFY(!control<QLineEdit>(window, "txtPassword")->isEnabled());
        QVERIFY(control<QCheckBox>(window, "ckLogin")->isChecked());
        QCOMPARE(control<QLabel>(window, "lblOAuthStatus")->text(), QStringLiteral("Nicht angemeldet."));
        // Another provider's fields are the user's to fill.
        choice->setCurrentIndex(3);
        QVERIFY(!authUrl->isReadOnly());
        choice->setCurrentIndex(0);
        QVERIFY(control<QLineEdit>(window, "txtPassword")->isEnabled());
        QVERIFY(authUrl->isHidden());
    }

    // No run starts on an OAuth2 choice without a login; after the login in the browser the
    // session gets the tokens, and the login outlives the program.
    void browserLoginBeforeTheRun()
    {
        MessageBoxRecorder boxes;
        {
            frmMain window;
            chooseLocalProvider(window);
            clsSendMail session;
            auto *box = window.findChild<OAuthLoginBox *>();
            QVERIFY(!box->applyLogin(session));
            QCOMPARE(boxes.count(), 1);
            QVERIFY(
                boxes.last().text.startsWith(QStringLiteral("Bitte melden Sie sich vor dem Versand mit OAuth2 an")));
            QVERIFY(!session.oauthTokenSource());

            QTest::mouseClick(control<QPushButton>(window, "cmdOAuthBrowser"), Qt::LeftButton);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(control<QLabel>(window, "lblOAuthStatus")->text(), QStringLiteral("Angemeldet."));
            QVERIFY(box->applyLogin(session));
            QVERIFY(session.oauthTokenSource());
            const OAuthTokenSource::Token token = session.oauthTokenSource()->accessToken(false);
            QVERIFY2(token.error.isEmpty() && !token.accessToken.isEmpty(), qPrintable(token.error));
            window.close();
        }
        QCOMPARE(stored("Anmeldung"), QStringLiteral("3"));
        QCOMPARE(stored("OAuthClientId"), m_server["client_id"].toString());
        // Without a keyring the refresh token is kept enciphered, never in the clear.
        const QString refresh = modEncrypt::Decrypt(stored("OAuthAnmeldung"), modEncrypt::PasswordKey());
        QVERIFY(refresh.startsWith(QStringLiteral("rt-")));
        QSettings settings(platform::kAppName, platform::kAppName);
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(refresh.toLatin1()));

        frmMain again;
        QCOMPARE(control<QComboBox>(again, "cboAnmeldung")->currentIndex(), 3);
        QCOMPARE(control<QLabel>(again, "lblOAuthStatus")->text(), QStringLiteral("Angemeldet."));
    }

    // The device login shows the code and the link in a dialog until the user confirmed it.
    void deviceLoginShowsTheCode()
    {
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        chooseLocalProvider(window);
        QString shown;
        QTimer::singleShot(1500, this, [&] {
            auto *dialog = window.findChild<QDialog *>(QStringLiteral("frmOAuthGeraet"));
            if (!dialog || !dialog->isVisible())
                return;
            shown = dialog->findChild<QLabel *>(QStringLiteral("lblGeraetecode"))->text();
            const QString code = QRegularExpression(QStringLiteral("\\d{4}-\\d{4}")).match(shown).captured();
            QNetworkReply *reply =
                m_http.get(QNetworkRequest(QUrl(base() + QStringLiteral("/device?answer=approve&user_code=") + code)));
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        QTest::mouseClick(control<QPushButton>(window, "cmdOAuthGeraet"), Qt::LeftButton);
        QVERIFY2(shown.contains(base() + QStringLiteral("/device")), qPrintable(shown));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(control<QLabel>(window, "lblOAuthStatus")->text(), QStringLiteral("Angemeldet."));
        QVERIFY(!window.findChild<QDialog *>(QStringLiteral("frmOAuthGeraet")));
    }

    // A browser that never sends the user back: the user gives up in the waiting window.
    void browserLoginCanBeCancelled()
    {
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        chooseLocalProvider(window);
        int opened = 0;
        OAuthLoginBox::setBrowser([&opened](const QUrl &) { return ++opened > 0; });
        bool shown = false;
        QTimer::singleShot(500, this, [&] {
            auto *waiting = window.findChild<QDialog *>(QStringLiteral("frmOAuthBrowser"));
            shown = waiting && waiting->isVisible();
            if (waiting)
                waiting->reject();
        });
        QTest::mouseClick(control<QPushButton>(window, "cmdOAuthBrowser"), Qt::LeftButton);
        installFollowingBrowser();
        QCOMPARE(opened, 1);
        QVERIFY(shown);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("Die Anmeldung wurde abgebrochen.")),
                 qPrintable(boxes.last().text));
        QCOMPARE(control<QLabel>(window, "lblOAuthStatus")->text(), QStringLiteral("Nicht angemeldet."));
        QVERIFY(control<QPushButton>(window, "cmdOAuthBrowser")->isEnabled());
    }

    void wrongClientIdIsShown()
    {
        MessageBoxRecorder boxes;
        frmMain window;
        chooseLocalProvider(window);
        control<QLineEdit>(window, "txtClientId")->setText(QStringLiteral("falsche-id"));
        QTest::mouseClick(control<QPushButton>(window, "cmdOAuthBrowser"), Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("Client-ID")) &&
                     boxes.last().text.contains(QStringLiteral("AADSTS700016")),
                 qPrintable(boxes.last().text));
        QCOMPARE(control<QLabel>(window, "lblOAuthStatus")->text(), QStringLiteral("Nicht angemeldet."));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_oauth_page)
#include "tst_oauth_page.moc"
