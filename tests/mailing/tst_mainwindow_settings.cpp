#include "FileChooserRecorder.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "WindowTestTools.h"
#include "crypto/modEncrypt.h"
#include "mailing/RecipientPage.h"
#include "mailing/frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace windowtest;

// What the main window keeps between program runs, and the order of its closing.
class tst_mainwindow_settings : public QObject {
    Q_OBJECT
private slots:
    void init() { clearStore(); }

    void firstStartSwitchesPersistentSettingsOn()
    {
        frmMain window;
        QCOMPARE(stored("PersistentSettings"), QStringLiteral("-1"));
        QCOMPARE(window.findChild<QComboBox *>("cboBCC")->currentText(), QStringLiteral("5"));
        QVERIFY(window.findChild<QLineEdit *>("txtPassword")->text().isEmpty());
    }

    void passwordIsStoredEncryptedAndTrimmed()
    {
        {
            frmMain window;
            window.findChild<QLineEdit *>("txtPassword")->setText("  Geheim ö1 ");
            window.close();
        }
        const QString stored = windowtest::stored("POPPassword");
        QVERIFY(QRegularExpression("^[a-p]{18}$").match(stored).hasMatch());
        QCOMPARE(modEncrypt::Decrypt(stored, modEncrypt::PasswordKey()), QStringLiteral("Geheim ö1"));
        frmMain again;
        auto *password = again.findChild<QLineEdit *>("txtPassword");
        QCOMPARE(password->text(), QStringLiteral("Geheim ö1"));
        QCOMPARE(password->displayText(), QString(9, '*'));
    }

    void closingWritesTheWindowsValues()
    {
        {
            frmMain window;
            window.findChild<QCheckBox *>("ckHtml")->setChecked(true);
            window.findChild<QCheckBox *>("chkPOP3Login")->setChecked(true);
            window.findChild<QComboBox *>("cboBCC")->setCurrentIndex(3);
            window.close();
        }
        QCOMPARE(stored("HTMLFormat"), QStringLiteral("1"));
        QCOMPARE(stored("Empfangsbestaetigung"), QStringLiteral("0"));
        QCOMPARE(stored("BCCVersand"), QStringLiteral("0"));
        QCOMPARE(stored("BCCVersandAnzahl"), QStringLiteral("0"));
        QCOMPARE(stored("POPValidation"), QStringLiteral("1"));
        {
            frmMain window;
            QVERIFY(window.findChild<QCheckBox *>("ckHtml")->isChecked());
            // The POP3 login box follows the session, not the value written here.
            QVERIFY(!window.findChild<QCheckBox *>("chkPOP3Login")->isChecked());
            window.findChild<QCheckBox *>("chkBCC")->setChecked(true);
            window.findChild<QComboBox *>("cboBCC")->setCurrentIndex(3);
            window.close();
        }
        QCOMPARE(stored("BCCVersand"), QStringLiteral("1"));
        QCOMPARE(stored("BCCVersandAnzahl"), QStringLiteral("3"));
        frmMain window;
        QVERIFY(window.findChild<QCheckBox *>("chkBCC")->isChecked());
        QCOMPARE(window.findChild<QComboBox *>("cboBCC")->currentText(), QStringLiteral("20"));
    }

    void textPartAndUnsubscribeAreKept()
    {
        {
            frmMain window;
            auto *textPart = window.findChild<QCheckBox *>("chkTextteil");
            // On from the first start; choosable only for HTML mail.
            QVERIFY(textPart->isChecked());
            QVERIFY(!textPart->isEnabled());
            window.findChild<QCheckBox *>("ckHtml")->setChecked(true);
            QVERIFY(textPart->isEnabled());
            textPart->setChecked(false);
            window.findChild<QLineEdit *>("txtAbmeldung")->setText(" abmelden@example.org https://example.org/ab ");
            window.close();
        }
        QCOMPARE(stored("HTMLTextteil"), QStringLiteral("0"));
        QCOMPARE(stored("Abmeldung"), QStringLiteral("abmelden@example.org https://example.org/ab"));
        frmMain window;
        QVERIFY(!window.findChild<QCheckBox *>("chkTextteil")->isChecked());
        QCOMPARE(window.findChild<QLineEdit *>("txtAbmeldung")->text(),
                 QStringLiteral("abmelden@example.org https://example.org/ab"));
    }

    // Each sender keeps its own list name; the window shows the one of the stored sender.
    void listNameIsKeptPerSender()
    {
        store("PersistentSettings", "-1");
        store("From", "Ich@Example.org");
        store("ListId_ich@example.org", "Chor");
        store("ListId_andere@example.org", "Turnverein");
        {
            frmMain window;
            auto *name = window.findChild<QLineEdit *>("txtListenname");
            QCOMPARE(name->text(), QStringLiteral("Chor"));
            name->setText(" Chor Nord ");
            window.close();
        }
        QCOMPARE(stored("ListId_ich@example.org"), QStringLiteral("Chor Nord"));
        QCOMPARE(stored("ListId_andere@example.org"), QStringLiteral("Turnverein"));
        {
            frmMain window;
            window.findChild<QLineEdit *>("txtFrom")->setText("a/b@example.org");
            window.findChild<QLineEdit *>("txtListenname")->setText("Schräg");
            window.close();
        }
        // A slash would open a group of the store: the key holds it encoded.
        QCOMPARE(stored("ListId_a%2Fb@example.org"), QStringLiteral("Schräg"));
        QCOMPARE(stored("ListId_ich@example.org"), QStringLiteral("Chor Nord"));

        // Switching the sender while the window is open shows that sender's name and keeps
        // the one edited before under the sender it was edited for.
        frmMain window;
        auto *from = window.findChild<QLineEdit *>("txtFrom");
        auto *name = window.findChild<QLineEdit *>("txtListenname");
        from->setText("ich@example.org");
        emit from->editingFinished();
        QCOMPARE(name->text(), QStringLiteral("Chor Nord"));
        name->setText("Chor Süd");
        emit name->editingFinished();
        from->setText("andere@example.org");
        emit from->editingFinished();
        QCOMPARE(name->text(), QStringLiteral("Turnverein"));
        from->setText("neu@example.org");
        emit from->editingFinished();
        QVERIFY(name->text().isEmpty());
        QCOMPARE(stored("ListId_ich@example.org"), QStringLiteral("Chor Süd"));
    }

    void storedBatchPosition_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addRow("position 9") << "9"
                                    << "50";
        QTest::addRow("leading number") << "2x"
                                        << "15";
        QTest::addRow("beyond the list") << "10"
                                         << "5";
        QTest::addRow("negative") << "-1"
                                  << "5";
        QTest::addRow("not a number") << "viele"
                                      << "5";
    }
    void storedBatchPosition()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        store("BCCVersandAnzahl", stored);
        frmMain window;
        QCOMPARE(window.findChild<QComboBox *>("cboBCC")->currentText(), shown);
    }

    void sessionValuesFillTheFields()
    {
        store("PersistentSettings", "-1");
        store("RemoteHost", "127.0.0.1");
        store("Pop3Host", "localhost");
        store("From", "ich@example.org");
        store("FromDisplayName", "Ich");
        store("Username", "ich");
        store("EncodeType", " 1");
        store("UseAuthentication", "-1");
        store("UsePopAuthentication", "-1");
        store("HTMLFormat", "1");
        {
            frmMain window;
            QCOMPARE(window.findChild<QLineEdit *>("txtServer")->text(), QStringLiteral("127.0.0.1"));
            QCOMPARE(window.findChild<QLineEdit *>("txtPOPServer")->text(), QStringLiteral("localhost"));
            QCOMPARE(window.findChild<QLineEdit *>("txtFrom")->text(), QStringLiteral("ich@example.org"));
            QCOMPARE(window.findChild<QLineEdit *>("txtFromName")->text(), QStringLiteral("Ich"));
            QCOMPARE(window.findChild<QLineEdit *>("txtUserName")->text(), QStringLiteral("ich"));
            QVERIFY(window.findChild<QRadioButton *>("optEncodeType_1")->isChecked());
            QVERIFY(window.findChild<QCheckBox *>("chkPOP3Login")->isChecked());
            // Stored values come after UUEncode: they check boxes that stay disabled.
            for (const char *name : {"ckLogin", "ckHtml"}) {
                auto *box = window.findChild<QCheckBox *>(name);
                QVERIFY2(box->isChecked() && !box->isEnabled(), name);
            }
            // A changed server is kept only by a mailing run.
            window.findChild<QLineEdit *>("txtServer")->setText("anderer.example.org");
            window.close();
        }
        frmMain window;
        QCOMPARE(window.findChild<QLineEdit *>("txtServer")->text(), QStringLiteral("127.0.0.1"));
    }

    // Saving the list on closing does not cost the options.
    void changedRecipientsAnsweredYesSaveAndKeepTheOptions()
    {
        store("HTMLFormat", "0");
        MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
        FileChooserRecorder chooser; // the save dialog is cancelled
        frmMain window;
        QSignalSpy saved(window.findChild<QPushButton *>("cmdEmpfängerSpeichern"), &QPushButton::clicked);
        window.recipientPage()->setRecipientsChanged(true);
        window.findChild<QCheckBox *>("ckHtml")->setChecked(true);
        window.findChild<QLineEdit *>("txtPassword")->setText("neu");
        QVERIFY(window.close());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("Die Liste der Empfänger wurde geändert! Sollen die Änderungen gespeichert werden?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Änderungen speichern"));
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::YesNo);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(chooser.count(), 1);
        QCOMPARE(stored("HTMLFormat"), QStringLiteral("1"));
        QCOMPARE(modEncrypt::Decrypt(stored("POPPassword"), modEncrypt::PasswordKey()), QStringLiteral("neu"));
    }

    // Options and attachments are in the store as soon as they change: a program that is
    // killed, never closed, finds them at its next start.
    void optionsAndAttachmentsOutliveAKill()
    {
        // In the order the list shows them: sorted.
        const QStringList attachments{"/tmp/ein;zwei.txt", "/tmp/satzung.pdf"};
        {
            auto *window = new frmMain;
            window->findChild<QCheckBox *>("ckHtml")->setChecked(true);
            window->findChild<QCheckBox *>("chkBCC")->setChecked(true);
            window->findChild<QComboBox *>("cboBCC")->setCurrentIndex(2);
            window->findChild<QCheckBox *>("chkRueckfrage")->setChecked(false);
            window->findChild<QListWidget *>("lstAnlagen")->addItems(attachments);
            QCOMPARE(stored("HTMLFormat"), QStringLiteral("1"));
            QCOMPARE(stored("BCCVersandAnzahl"), QStringLiteral("2"));
            // Never closed: nothing is written at the end.
            delete window;
        }
        frmMain restarted;
        QVERIFY(restarted.findChild<QCheckBox *>("ckHtml")->isChecked());
        QVERIFY(restarted.findChild<QCheckBox *>("chkBCC")->isChecked());
        QCOMPARE(restarted.findChild<QComboBox *>("cboBCC")->currentText(), QStringLiteral("15"));
        QVERIFY(!restarted.findChild<QCheckBox *>("chkRueckfrage")->isChecked());
        auto *list = restarted.findChild<QListWidget *>("lstAnlagen");
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << list->item(row)->text();
        QCOMPARE(shown, attachments);

        // A reset keeps the attachments; removing one is kept at once.
        restarted.Reset();
        QCOMPARE(list->count(), 2);
        delete list->takeItem(0);
        frmMain again;
        QCOMPARE(again.findChild<QListWidget *>("lstAnlagen")->count(), 1);
    }

    void changedRecipientsAnsweredNoWriteTheValues()
    {
        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        frmMain window;
        QSignalSpy saved(window.findChild<QPushButton *>("cmdEmpfängerSpeichern"), &QPushButton::clicked);
        window.recipientPage()->setRecipientsChanged(true);
        window.findChild<QCheckBox *>("ckReceipt")->setChecked(true);
        QVERIFY(window.close());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stored("Empfangsbestaetigung"), QStringLiteral("1"));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_mainwindow_settings)
#include "tst_mainwindow_settings.moc"
