#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "WindowTestTools.h"
#include "address/RecipientFile.h"
#include "address/RecipientTable.h"
#include "mailing/PreSendCheck.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace windowtest;

namespace {
const QString kHeader = "Fehlerprüfungsprotokoll - erstellt am 05.03.2007 um 09:04\r\n\r\n\r\n";
const QString kEnd = "----------------------------\r\n\r\nDas Fehlerprotokoll wurde erstellt. Bitte korrigieren "
                     "bzw. ergänzen Sie die fehlerhaften Angaben!\r\n\r\n";
const QString kSubject = "Prüfe Betreff ... ACHTUNG: Kein Betreff vorhanden!\r\n\r\n";
const QString kMessage = "Prüfe E-Mail Nachricht ... ACHTUNG: Es wurde noch keine Nachricht erstellt!\r\n\r\n";
const QString kNoRecipients =
    "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält keine E-Mail-Adressen!\r\n\r\n";
const QString kInvalid = "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält eine oder mehrere "
                         "ungültige E-Mail-Adressen!\r\n\r\n";
const QString kFromName = "Prüfe Absendername ... ACHTUNG: Kein Absendername vorhanden!\r\n\r\n";
const QString kFrom = "Prüfe Absender-E-Mail-Adresse ... ACHTUNG: Keine Absender-E-Mail-Adresse vorhanden!\r\n\r\n";
const QString kServer = "Prüfe SMTP Postausgangsserver ... ACHTUNG: Keine SMTP-Serverangabe vorhanden!\r\n\r\n";
const QString kServerPort =
    "Prüfe SMTP Postausgangsserver ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!\r\n\r\n";
const QString kPopPort = "Prüfe POP3 Server ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!\r\n\r\n";

void fill(frmMain &window, const QString &name, const QString &text)
{
    if (auto *line = window.findChild<QLineEdit *>(name))
        line->setText(text);
    else
        window.findChild<QPlainTextEdit *>(name)->setPlainText(text);
}

void fillComplete(frmMain &window)
{
    fill(window, "txtSubject", "Neuigkeiten");
    fill(window, "txtMsg", "Hallo");
    fill(window, "txtFromName", "Versand");
    fill(window, "txtFrom", "absender@example.org");
    fill(window, "txtServer", "127.0.0.1");
    window.findChild<QListWidget *>("lstEmpfaenger")->addItems({"eins@example.org", "zwei@example.org"});
}
} // namespace

// The check before a mailing run and its dated report.
class tst_presend_check : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        clearStore();
        platform::setClockForTesting([] { return QDateTime(QDate(2007, 3, 5), QTime(9, 4, 59)); });
    }
    void cleanup() { platform::setClockForTesting({}); }

    void report_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("emptyText");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QString>("findings");
        const QString all = "txtSubject txtMsg txtFromName txtFrom txtServer";
        const QString everything = kSubject + kMessage + kNoRecipients + kFromName + kFrom + kServer;
        QTest::addRow("everything empty") << all << "" << QStringList() << everything;
        QTest::addRow("blanks count as empty") << all << "  " << QStringList() << everything;
        QTest::addRow("one marked entry") << ""
                                          << "" << QStringList{"a@example.org", "-->kaputt@example.org"} << kInvalid;
        QTest::addRow("marked entry and no server") << "txtServer"
                                                    << "" << QStringList{"-->kaputt@example.org"} << kInvalid + kServer;
        QTest::addRow("invalid entry beside a valid one with blanks")
            << "txtSubject"
            << "" << QStringList{"  a@example.org  ", "a@@example.org"} << kSubject + kInvalid;
        QTest::addRow("SMTP port 0") << "txtServer"
                                     << "smtp.example.org:0" << QStringList{"a@example.org"} << kServerPort;
        QTest::addRow("SMTP port not a number") << "txtServer"
                                                << "[::1]:smtp" << QStringList{"a@example.org"} << kServerPort;
        const QString unsubscribe = "Prüfe Abmelde-Adresse oder -Link ... ACHTUNG: \"%1\" ist weder eine gültige "
                                    "E-Mail-Adresse noch ein https-Link!\r\n\r\n";
        QTest::addRow("unsubscribe by plain http")
            << "txtAbmeldung"
            << " http://example.org/ab " << QStringList{"a@example.org"} << unsubscribe.arg("http://example.org/ab");
        QTest::addRow("unsubscribe without address")
            << "txtAbmeldung"
            << "abmelden" << QStringList{"a@example.org"} << unsubscribe.arg("abmelden");
        QTest::addRow("unsubscribe with two addresses") << "txtAbmeldung"
                                                        << "a@example.org b@example.org" << QStringList{"a@example.org"}
                                                        << unsubscribe.arg("a@example.org b@example.org");
        QTest::addRow("POP3 port 65536") << "txtPOPServer"
                                         << "pop.example.org:65536" << QStringList{"a@example.org"} << kPopPort;
    }
    void report()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, emptyText);
        QFETCH(QStringList, recipients);
        QFETCH(QString, findings);
        frmMain window;
        fillComplete(window);
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        list->clear();
        list->addItems(recipients);
        for (const QString &name : emptied.split(' ', Qt::SkipEmptyParts))
            fill(window, name, emptyText);

        QString shown;
        whenModalShows([&](QWidget *modal) {
            QVERIFY(modal);
            QCOMPARE(modal->objectName(), QStringLiteral("frmFehler"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("Fehlerprotokoll"));
            shown = modal->findChild<QPlainTextEdit *>("txtFehler")->toPlainText();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!PreSendCheck::CheckBeforeSend(window));
        QCOMPARE(shown, QString(kHeader + findings + kEnd).replace("\r\n", "\n"));

        bool found = false;
        QCOMPARE(PreSendCheck::ErrorReport(window, platform::currentDateTime(), &found), kHeader + findings + kEnd);
        QVERIFY(found);
    }

    void completeMailingShowsNothing()
    {
        frmMain window;
        fillComplete(window);
        bool shown = false;
        whenModalShows([&](QWidget *modal) {
            shown = modal;
            if (modal)
                modal->close();
        });
        QVERIFY(PreSendCheck::CheckBeforeSend(window));
        QTest::qWait(1);
        QVERIFY(!shown);
    }

    // A link may hold placeholders, filled in per recipient; what remains must be usable.
    void usableUnsubscribeValuesPass()
    {
        for (const QString &value :
             {QString(), QStringLiteral("abmelden@example.org"), QStringLiteral(" https://example.org/ab "),
              QStringLiteral("https://example.org/ab?wer={{E-Mail}}&n={{Name|kein Name}} abmelden@müller.de")})
            QVERIFY2(PreSendCheck::UnsubscribeFinding(value).isEmpty(), qPrintable(value));
        QVERIFY(!PreSendCheck::UnsubscribeFinding(QStringLiteral("https://example.org/{{E-Mail")).isEmpty());
    }

    // A serial mail is stopped before anything is sent: a placeholder without its field, and
    // personal placeholders in blind copies, go into the report; empty fields are asked about.
    void placeholdersCheckedOnSend_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("blindCopies");
        QTest::addColumn<QString>("finding");
        QTest::addColumn<QString>("question");
        QTest::addRow("unknown field") << "Für {{Vorname|alle}}"
                                       << "Hallo {{Titel}} {{Nachname}}" << false
                                       << "Prüfe Platzhalter ... ACHTUNG: Die Empfängerliste hat kein Feld für "
                                          "{{Titel}}, {{Nachname}}!\r\n\r\n"
                                       << "";
        QTest::addRow("personal in blind copies")
            << "Neuigkeiten"
            << "Hallo {{Vorname|zusammen}}" << true
            << "Prüfe Platzhalter ... ACHTUNG: Persönliche Platzhalter ({{Vorname|zusammen}}) lassen sich nicht mit "
               "Blind Copies versenden, denn eine Mail an viele Empfänger kann nicht persönlich sein!\r\n\r\n"
            << "";
        QTest::addRow("empty field asked")
            << "Neuigkeiten"
            << "Hallo {{Vorname}}, {{E-Mail}}" << false << ""
            << "In der Empfängerliste ist bei 1 Empfänger das Feld „Vorname“ leer. Die Platzhalter dieser Felder "
               "bleiben in diesen Mails ohne Text. Trotzdem senden?";
    }
    void placeholdersCheckedOnSend()
    {
        QFETCH(QString, subject);
        QFETCH(QString, message);
        QFETCH(bool, blindCopies);
        QFETCH(QString, finding);
        QFETCH(QString, question);
        frmMain window;
        fillComplete(window);
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        recipients::clearList(list);
        recipients::AppendCheckedEntries(
            list, recipients::ParseRecipientText("E-Mail;Vorname\r\neins@example.org;Anna\r\nzwei@example.org;\r\n"));
        fill(window, "txtSubject", subject);
        fill(window, "txtMsg", message);
        window.findChild<QCheckBox *>("chkBCC")->setChecked(blindCopies);

        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        QString shown;
        whenModalShows([&](QWidget *modal) {
            if (!modal)
                return;
            shown = modal->findChild<QPlainTextEdit *>("txtFehler")->toPlainText();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        window.findChild<QPushButton *>("cmdSend")->click();
        QTest::qWait(1);
        if (finding.isEmpty()) {
            QVERIFY(shown.isEmpty());
        } else {
            QCOMPARE(shown, QString(kHeader + finding + kEnd).replace("\r\n", "\n"));
        }
        // Nothing went out: no connection failure was reported, only the question if any.
        QCOMPARE(boxes.count(), question.isEmpty() ? 0 : 1);
        if (!question.isEmpty()) {
            QCOMPARE(boxes.last().text, question);
            QCOMPARE(boxes.last().title, QStringLiteral("Leere Felder"));
        }
    }

    void reportWindowClosesWithEnter()
    {
        frmMain window;
        window.show();
        bool closed = false;
        whenModalShows([&](QWidget *modal) {
            QVERIFY(modal);
            QCOMPARE(modal->findChild<QPushButton *>("cmdOK")->toolTip(), QStringLiteral("Dialogfenster schliessen."));
            QCOMPARE(modal->findChild<QPlainTextEdit *>("txtFehler")->toolTip(),
                     QStringLiteral("festgestellte Fehler"));
            QTest::keyClick(modal, Qt::Key_Return);
            closed = !modal->isVisible();
        });
        QVERIFY(!PreSendCheck::CheckBeforeSend(window));
        QVERIFY(closed);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_presend_check)
#include "tst_presend_check.moc"
