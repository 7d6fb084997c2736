#include "GuiTestMain.h"
#include "mailing/OptionValues.h"
#include "mailing/PictureBox.h"
#include "mailing/frmMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

// The window's controls as a user finds them, and the option values that follow them.
class tst_mainwindow_layout : public QObject {
    Q_OBJECT
private slots:
    void pagesInOrder()
    {
        frmMain window;
        const QStringList expected = {"Nachricht", "Anlagen",     "Empfänger", "Absender",
                                      "Optionen",  "SMTP / POP3", "Protokoll"};
        QTabWidget *tabs = window.findChild<QTabWidget *>("TabDaten");
        QVERIFY(tabs);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, expected);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(window.windowTitle().startsWith("Brevanto "));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("enabled");
        auto row = [](const char *name, const char *caption, const char *tip, bool enabled = true) {
            QTest::addRow("%s", name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QString::fromUtf8(tip)
                                      << enabled;
        };
        row("cmdSend", "Mail &senden", "Versenden der Nachricht.");
        row("cmdReset", "&Zurücksetzen", "Die Eingabefelder werden auf Ursprungswerte zurückgesetzt.");
        row("cmdInfo", "&Info über ...", "");
        row("cmdExit", "&Programmende", "Programm beenden.");
        row("txtMsg", "", "Geben Sie hier den Text Ihrer Nachricht ein.");
        row("cmdNachrichtöffnen", "", "Datei öffnen.");
        row("cmdNachrichtspeichern", "", "", false);
        row("cmdEditor", "", "Nachrichtentext im Editor erfassem.");
        row("cmdPDF", "", "Nachrichtentext als PDF-Datei als Anlage hinzufügen.", false);
        row("cmdAnlageHinzufügen", "&Hinzufügen", "");
        row("cmdAnlageLöschen", "&Entfernen", "", false);
        row("cmdAnlagenClear", "Liste &löschen", "");
        row("cmdEmpfängerhinzufügen", "", "Empfänger hinzufügen.");
        row("cmdClipboard", "", "Empfänger aus Zwischenablage hinzufügen.");
        row("cmdEmpfängerEntfernenAlle", "", "Alle Empfänger aus der Liste löschen.");
        row("cmdEmpfängerSpeichern", "", "Empfängerliste speichern.");
        row("cmdEmpfängeröffnen", "", "Datei öffnen.");
        row("cboRecentFiles", "", "Liste der zuletzt bearbeiteten Empfängerlisten.", false);
        row("cmdEmpfängerEntfernen", "", "Markierten Empfänger löschen.", false);
        row("cmdSortAZ", "", "Sortierung aufsteigend A-Z");
        row("cmdSortZA", "", "Sortierung absteigend Z-A");
        row("cmdDuplikate", "", "Doppelte Einträge löschen.");
        row("txtFromName", "", "Geben Sie hier Ihren Namen ein.");
        row("txtFrom", "", "Geben Sie hier Ihre e-Mail-Adresse ein.");
        row("txtReply", "", "Geben Sie hier die Antwort e-Mail-Adresse ein.");
        row("optEncodeType_0", "MIME", "Nutzt den MIME-Standard zum Versenden der Mail.");
        row("optEncodeType_1", "UUEncode", "Nutzt den UUEndocde-Standard zum Versenden der Mail.");
        row("cboPriority", "", "Setzt die Wichtigkeit der Nachricht.");
        row("ckHtml", "HTML - Format", "Versenden der Mail im HTML-Format.");
        row("ckReceipt", "mit Empfangsbestätigung", "Es wird eine Lesebestätigung angefordert.");
        row("chkBCC", "Sendevorgang durch Blind Copies beschleunigen", "");
        row("cboBCC", "", "Anzahl der BCC pro Vorgang");
        row("txtPOPServer", "",
            "Name des POP3-Servers; einen anderen Port als 110 mit Doppelpunkt anhängen, z. B. pop.example.org:995 "
            "(995: verschlüsselt von Anfang an).");
        row("chkPOP3Login", "POP3-Login ist erforderlich",
            "Beim Versenden der Nachrichten ist ein Login beim  SMTP-Server erforderlich.");
        row("txtUserName", "", "Geben Sie hier den Benutzernamen für das Login ein.");
        row("txtPassword", "", "Geben Sie hier das Kennwort für das Login ein.");
        row("txtServer", "",
            "Geben Sie hier den Namen des  SMTP - Servers ein. Einen anderen Port als 25 mit Doppelpunkt anhängen, "
            "z. B. smtp.example.org:587 oder smtp.example.org:465 (465: verschlüsselt von Anfang an).");
        row("ckLogin", "SMTP-Login ist erforderlich (Benutzername/Kennwort wie bei POP3)",
            "Beim Versenden der Nachrichten ist ein Login beim  SMTP-Server erforderlich.");
        for (const char *name : {"txtSubject", "lstAnlagen", "txtAttach", "lstEmpfaenger", "lstStatus", "lblProgress",
                                 "picProgress", "picBorder", "txtTo", "txtToName", "txtBcc"})
            row(name, "", "");
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(bool, enabled);
        frmMain window;
        QWidget *control = window.findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->toolTip(), toolTip);
        QCOMPARE(control->isEnabled(), enabled);
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), caption);
    }

    void startState()
    {
        frmMain window;
        window.show();
        auto *bcc = window.findChild<QComboBox *>("cboBCC");
        QStringList counts;
        for (int i = 0; i < bcc->count(); ++i)
            counts << bcc->itemText(i);
        QCOMPARE(counts, QString("5 10 15 20 25 30 35 40 45 50").split(' '));
        QCOMPARE(bcc->currentText(), QStringLiteral("5"));
        QCOMPARE(window.findChild<QComboBox *>("cboPriority")->currentText(), QStringLiteral("Normal"));
        QVERIFY(window.findChild<QRadioButton *>("optEncodeType_0")->isChecked());
        QCOMPARE(window.findChild<QLineEdit *>("txtPassword")->echoMode(), QLineEdit::Password);
        QVERIFY(window.findChild<QLabel *>("lblProgress")->text().isEmpty());
        for (const char *hidden : {"txtTo", "txtToName", "txtBcc", "txtAttach"})
            QVERIFY2(!window.findChild<QWidget *>(hidden)->isVisible(), hidden);
        QCOMPARE(window.optionValues()->Priority(), 3);
        QCOMPARE(window.optionValues()->EncodeType(), 0);
    }

    void bannerIsDrawnFromBottomToTop()
    {
        frmMain window;
        window.show();
        QImage strip = window.picBorder()->image();
        const QRgb grey = qRgb(128, 128, 128);
        // Light text pixels exist only in the lower part of the strip: the text starts at the bottom.
        int firstLightRow = -1;
        for (int y = 0; y < strip.height() && firstLightRow < 0; ++y)
            for (int x = 0; x < strip.width(); ++x)
                if (qGray(strip.pixel(x, y)) > qGray(grey) + 40) {
                    firstLightRow = y;
                    break;
                }
        QVERIFY(firstLightRow > strip.height() / 2);
        QCOMPARE(strip.pixel(strip.width() - 1, 0), grey);
    }

    void optionValuesFollowTheirControls()
    {
        frmMain window;
        OptionValues *values = window.optionValues();
        window.findChild<QCheckBox *>("ckLogin")->setChecked(true);
        window.findChild<QCheckBox *>("chkPOP3Login")->setChecked(true);
        window.findChild<QCheckBox *>("ckHtml")->setChecked(true);
        window.findChild<QCheckBox *>("ckReceipt")->setChecked(true);
        QVERIFY(values->UseAuthentication() && values->UsePopAuthentication() && values->AsHTML() && values->Receipt());
        window.findChild<QComboBox *>("cboPriority")->setCurrentIndex(2);
        QCOMPARE(values->Priority(), 5);
        window.findChild<QComboBox *>("cboPriority")->setCurrentIndex(1);
        QCOMPARE(values->Priority(), 1);
        // The POP3 login changes no other control.
        window.findChild<QCheckBox *>("chkPOP3Login")->setChecked(false);
        QVERIFY(window.findChild<QLineEdit *>("txtUserName")->isEnabled());
        QVERIFY(window.findChild<QLineEdit *>("txtPassword")->isEnabled());
        QVERIFY(!values->UsePopAuthentication());
    }

    void uuencodeUnchecksAndDisablesMimeOptions()
    {
        frmMain window;
        window.show();
        const char *mimeOnly[] = {"ckHtml", "ckReceipt", "ckLogin"};
        for (const char *name : mimeOnly)
            window.findChild<QCheckBox *>(name)->setChecked(true);
        QTest::mouseClick(window.findChild<QRadioButton *>("optEncodeType_1"), Qt::LeftButton);
        QCOMPARE(window.optionValues()->EncodeType(), 1);
        for (const char *name : mimeOnly) {
            auto *box = window.findChild<QCheckBox *>(name);
            QVERIFY2(!box->isChecked() && !box->isEnabled(), name);
        }
        QVERIFY(!window.findChild<QComboBox *>("cboPriority")->isEnabled());
        QVERIFY(!window.optionValues()->AsHTML() && !window.optionValues()->Receipt() &&
                !window.optionValues()->UseAuthentication());

        QTest::mouseClick(window.findChild<QRadioButton *>("optEncodeType_0"), Qt::LeftButton);
        QCOMPARE(window.optionValues()->EncodeType(), 0);
        for (const char *name : mimeOnly) {
            auto *box = window.findChild<QCheckBox *>(name);
            QVERIFY2(!box->isChecked() && box->isEnabled(), name);
        }
        QVERIFY(window.findChild<QComboBox *>("cboPriority")->isEnabled());
    }

    void priorityListTakesOnlyArrowKeys()
    {
        frmMain window;
        window.show();
        window.TabDaten()->setCurrentIndex(4);
        auto *priority = window.findChild<QComboBox *>("cboPriority");
        priority->setFocus();
        QTest::keyClick(priority, Qt::Key_N);
        QTest::keyClick(priority, Qt::Key_H);
        QTest::keyClick(priority, Qt::Key_End);
        QCOMPARE(priority->currentText(), QStringLiteral("Normal"));
        QTest::keyClick(priority, Qt::Key_Down);
        QCOMPARE(priority->currentText(), QStringLiteral("Hoch"));
        QCOMPARE(window.optionValues()->Priority(), 1);
        QTest::keyClick(priority, Qt::Key_Up);
        QCOMPARE(window.optionValues()->Priority(), 3);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_mainwindow_layout)
#include "tst_mainwindow_layout.moc"
