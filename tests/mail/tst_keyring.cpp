#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "crypto/modEncrypt.h"
#include "mailing/frmMain.h"
#include "crypto/KeptSecret.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

namespace {

const QString kPassword = QStringLiteral("Kennwort-ö 7 #Geheim");

QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QStringLiteral("<missing>"));
}

// The whole settings file as it lies on the disk.
QByteArray settingsFile()
{
    QSettings settings(platform::kAppName, platform::kAppName);
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void enterPasswordAndClose(const QString &password)
{
    frmMain window;
    window.findChild<QLineEdit *>("txtPassword")->setText(password);
    window.close();
}

QString passwordShownAtStart()
{
    frmMain window;
    return window.findChild<QLineEdit *>("txtPassword")->text();
}

// What the Secret Service holds for the program's entry, asked by an independent client.
QString keyringEntry(const QString &key)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                                 QStringLiteral("Brevanto"), QStringLiteral("user"), key});
    if (!lookup.waitForFinished(10000))
        return QStringLiteral("<secret-tool fehlt>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

bool keyringRun()
{
    return qEnvironmentVariableIsSet("BREVANTO_KEYRING");
}

} // namespace

// Passwords in the desktop keyring, and the enciphered setting where there is none. The keyring
// cases run inside their own session bus with a fresh keyring; the fallback cases without a bus.
class tst_keyring : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings(platform::kAppName, platform::kAppName).clear(); }

    void passwordLivesInTheKeyringOnly()
    {
        if (!keyringRun())
            QSKIP("runs inside its own session bus (tst_keyring_session)");
        QVERIFY2(platform::SecretStore::available(), "no Secret Service on the session bus");
        MessageBoxRecorder boxes;
        enterPasswordAndClose(kPassword);
        QCOMPARE(keyringEntry(QStringLiteral("Kennwort")), kPassword);
        QCOMPARE(stored("POPPassword"), QStringLiteral("<missing>"));
        const QByteArray file = settingsFile();
        QVERIFY(!file.isEmpty());
        QVERIFY(!file.contains(kPassword.toUtf8()));
        QVERIFY(!file.contains(modEncrypt::Encrypt(kPassword, modEncrypt::PasswordKey()).toLatin1()));
        QCOMPARE(passwordShownAtStart(), kPassword);

        // An emptied field removes the entry instead of keeping the old password.
        enterPasswordAndClose(QString());
        QCOMPARE(platform::SecretStore::read(QStringLiteral("Kennwort")).status,
                 platform::SecretStore::Status::NotFound);
        QCOMPARE(passwordShownAtStart(), QString());
        QCOMPARE(boxes.count(), 0);
    }

    void encipheredPasswordMovesIntoTheKeyringOnce()
    {
        if (!keyringRun())
            QSKIP("runs inside its own session bus (tst_keyring_session)");
        QVERIFY2(platform::SecretStore::available(), "no Secret Service on the session bus");
        platform::SaveSetting(platform::kAppName, platform::kSection, QStringLiteral("POPPassword"),
                              modEncrypt::Encrypt(QStringLiteral("alt und ö"), modEncrypt::PasswordKey()));
        QCOMPARE(passwordShownAtStart(), QStringLiteral("alt und ö"));
        QCOMPARE(stored("POPPassword"), QStringLiteral("<missing>"));
        QCOMPARE(keyringEntry(QStringLiteral("Kennwort")), QStringLiteral("alt und ö"));
        QCOMPARE(passwordShownAtStart(), QStringLiteral("alt und ö"));
    }

    void refreshTokenKeptLikeAPassword()
    {
        if (!keyringRun())
            QSKIP("runs inside its own session bus (tst_keyring_session)");
        QVERIFY2(platform::SecretStore::available(), "no Secret Service on the session bus");
        const QString token = QStringLiteral("M.C5_BAY.0.U.-Cg!Refresh*Token") + QString(1500, 'x');
        QCOMPARE(KeptSecret::save("OAuth2:test", "OAuth2Token", token), QString());
        QCOMPARE(KeptSecret::load("OAuth2:test", "OAuth2Token").value, token);
        QVERIFY(!settingsFile().contains("Refresh*Token"));
        QCOMPARE(stored("OAuth2Token"), QStringLiteral("<missing>"));
    }

    void withoutKeyringThePasswordStaysEnciphered()
    {
        if (keyringRun())
            QSKIP("runs without a session bus (tst_keyring)");
        QVERIFY2(!platform::SecretStore::available(), "a keyring answers: this case needs none");
        MessageBoxRecorder boxes;
        {
            frmMain window;
            auto *notice = window.findChild<QLabel *>("lblSchluesselbund");
            QVERIFY(notice);
            QCOMPARE(notice->text(), KeptSecret::kNoKeyringNotice);
            window.findChild<QLineEdit *>("txtPassword")->setText(kPassword);
            window.close();
        }
        QCOMPARE(modEncrypt::Decrypt(stored("POPPassword"), modEncrypt::PasswordKey()), kPassword);
        QCOMPARE(passwordShownAtStart(), kPassword);
        QCOMPARE(boxes.count(), 0);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_keyring)
#include "tst_keyring.moc"
