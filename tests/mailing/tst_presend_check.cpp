#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "ScriptedSmtp.h"
#include "WindowTestTools.h"
#include "address/AddressRule.h"
#include "address/RecipientFile.h"
#include "address/RecipientTable.h"
#include "address/UnreachableAddresses.h"
#include "mail/clsSendMail.h"
#include "mailing/PreSendCheck.h"
#include "mailing/RecipientPage.h"
#include "mailing/UnreachableCheck.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"
#include "run/RunDescription.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace windowtest;
using platform::BoxAnswer;

namespace {
const QString kHeader = "Fehlerprüfungsprotokoll - erstellt am 05.03.2007 um 09:04\r\n\r\n\r\n";
const QString kEnd = "----------------------------\r\n\r\nDas Fehlerprotokoll wurde erstellt. Bitte korrigieren "
                     "bzw. ergänzen Sie die fehlerhaften Angaben!\r\n\r\n";
const QString kSubject = "Prüfe Betreff ... ACHTUNG: Kein Betreff vorhanden!\r\n\r\n";
const QString kMessage = "Prüfe E-Mail Nachricht ... ACHTUNG: Es wurde noch keine Nachricht erstellt!\r\n\r\n";
const QString kNoRecipients =
    "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält keine E-Mail-Adressen!\r\n\r\n";
// The finding names each refused entry with the reason the address rule gives.
QString invalid(const QList<QPair<int, QString>> &entries)
{
    QString finding = "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält eine oder mehrere ungültige "
                      "E-Mail-Adressen!\r\n";
    for (const auto &[number, address] : entries)
        finding += QStringLiteral("Eintrag %1: %2 – %3\r\n").arg(number).arg(address, AddressRule::RefusalOf(address));
    return finding + "\r\n";
}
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
        QTest::addRow("one marked entry")
            << ""
            << "" << QStringList{"a@example.org", "-->kaputt@example.org"} << invalid({{2, "-->kaputt@example.org"}});
        QTest::addRow("marked entry and no server")
            << "txtServer"
            << "" << QStringList{"-->kaputt@example.org"} << invalid({{1, "-->kaputt@example.org"}}) + kServer;
        QTest::addRow("invalid entry beside a valid one with blanks")
            << "txtSubject"
            << "" << QStringList{"  a@example.org  ", "a@@example.org"} << kSubject + invalid({{2, "a@@example.org"}});
        // The session refuses a domain without a known top-level domain after connecting;
        // the check names it before.
        QTest::addRow("unknown top-level domain")
            << ""
            << "" << QStringList{"anna@verein.example", "b@example.org"}
            << "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält eine oder mehrere ungültige "
               "E-Mail-Adressen!\r\nEintrag 1: anna@verein.example – Die Domain „verein.example“ endet nicht auf "
               "eine bekannte Top-Level-Domain (wie .de, .com oder .org).\r\n\r\n";
        QStringList many;
        QList<QPair<int, QString>> named;
        for (int i = 1; i <= 23; ++i) {
            many << QStringLiteral("kaputt%1").arg(i);
            if (i <= 20)
                named.append({i, many.last()});
        }
        QTest::addRow("more than twenty refused")
            << ""
            << "" << many << QString(invalid(named)).replace("\r\n\r\n", "\r\nund 3 weitere\r\n\r\n");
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

    // Recipients the session would refuse are named, and the mail may go without them.
    void refusedRecipientsMayBeLeftOut()
    {
        frmMain window;
        fillComplete(window);
        window.findChild<QListWidget *>("lstEmpfaenger")->addItem("anna@verein.example");
        for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
            MessageBoxRecorder boxes(answer);
            QList<int> leftOut;
            QCOMPARE(PreSendCheck::CheckBeforeSend(window, {}, &leftOut), answer == BoxAnswer::Yes);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().title, QStringLiteral("Ungültige Empfänger"));
            for (const char *text :
                 {"1 von 3 Empfängern", "Eintrag 3: anna@verein.example – Die Domain", "an die übrigen 2 Empfänger"})
                QVERIFY2(boxes.last().text.contains(QString::fromUtf8(text)), qPrintable(boxes.last().text));
            QCOMPARE(leftOut, answer == BoxAnswer::Yes ? QList<int>{2} : QList<int>());
        }

        RunDescription description;
        description.recipients = {"a@x.de", "b@x.de", "c@x.de"};
        description.fieldValues = {{"A"}, {"B"}, {"C"}};
        PreSendCheck::LeaveOut(description, {0, 2});
        QCOMPARE(description.recipients, QStringList{"b@x.de"});
        QCOMPARE(description.fieldValues, QList<QStringList>{{"B"}});

        // With nobody left there is nothing to offer: the report says what is wrong.
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        list->clear();
        list->addItem("anna@verein.example");
        MessageBoxRecorder boxes(BoxAnswer::Yes);
        bool reported = false;
        whenModalShows([&](QWidget *modal) { reported = modal && modal->objectName() == "frmFehler"; });
        QList<int> leftOut;
        QVERIFY(!PreSendCheck::CheckBeforeSend(window, {}, &leftOut));
        QVERIFY(reported);
        QCOMPARE(boxes.count(), 0);
    }

    // "Mail senden" asks once, naming the number, unless the question is switched off.
    void sendAsksOnceWithTheCount_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QString>("question");
        QTest::addRow("one") << 1 << true << "Die Mail an 1 Empfänger senden?";
        QTest::addRow("thousands") << 1234 << true << "Die Mail an 1.234 Empfänger senden?";
        QTest::addRow("switched off") << 3 << false << "";
    }
    void sendAsksOnceWithTheCount()
    {
        QFETCH(int, recipients);
        QFETCH(bool, ask);
        QFETCH(QString, question);
        frmMain window;
        fillComplete(window);
        // Nobody listens there: a run that starts fails at once.
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        fill(window, "txtServer", QStringLiteral("127.0.0.1:%1").arg(closedPort));
        QStringList entries;
        for (int i = 0; i < recipients; ++i)
            entries << QStringLiteral("m%1@example.org").arg(i);
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        list->clear();
        list->addItems(entries);
        window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(ask);

        MessageBoxRecorder boxes(BoxAnswer::No);
        window.findChild<QPushButton *>("cmdSend")->click();
        auto *protocol = window.findChild<QListWidget *>("lstStatus");
        if (ask) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, question);
            QCOMPARE(boxes.last().title, QStringLiteral("Mail senden"));
            QCOMPARE(protocol->count(), 0);
            return;
        }
        // The run started, and its failure names the server in the box and in the protocol.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Fehler"));
        const QString where = QStringLiteral("(127.0.0.1:%1)").arg(closedPort);
        QVERIFY2(boxes.last().text.contains("Der Server hat die Verbindung abgelehnt. " + where),
                 qPrintable(boxes.last().text));
        QStringList lines;
        for (int row = 0; row < protocol->count(); ++row)
            lines << protocol->item(row)->text();
        QVERIFY2(lines.contains("Fehler: Der Server hat die Verbindung abgelehnt. " + where),
                 qPrintable(lines.join('|')));
    }

    // Addresses struck after an earlier run are named by the next one, which may leave them out.
    void knownUnreachableAreNamed()
    {
        QTemporaryDir folder;
        const QString listFile = folder.filePath("Mitglieder.adr");
        UnreachableAddresses kept(UnreachableAddresses::fileFor(listFile));
        QCOMPARE(kept.path(), folder.filePath("Mitglieder.unzustellbar.txt"));
        QVERIFY(kept.add({"Weg@Example.org", "fort@example.org"}));
        QVERIFY(kept.add({"weg@example.org"}));
        QCOMPARE(kept.read(), (QSet<QString>{"weg@example.org", "fort@example.org"}));

        frmMain window;
        fillComplete(window);
        window.recipientPage()->setListFile(listFile);
        const QStringList entries{"a@example.org", "weg@example.org", "b@example.org", "FORT@example.org"};
        for (const BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::No, BoxAnswer::Yes}) {
            MessageBoxRecorder boxes(answer);
            QList<int> leftOut;
            QCOMPARE(UnreachableCheck::ConfirmLeavingOut(window, entries, leftOut), answer != BoxAnswer::Cancel);
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.startsWith("2 Empfänger sind als unzustellbar bekannt: entfernen?\n\n"
                                                  "weg@example.org\nFORT@example.org\n"),
                     qPrintable(boxes.last().text));
            QCOMPARE(leftOut, answer == BoxAnswer::Yes ? (QList<int>{1, 3}) : QList<int>());
        }
        // A file that cannot be read stops the run instead of being taken as empty.
        QFile broken(kept.path());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("weg@example.org\n\xff\xfe\n");
        broken.close();
        MessageBoxRecorder boxes(BoxAnswer::Yes);
        QList<int> leftOut;
        QVERIFY(!UnreachableCheck::ConfirmLeavingOut(window, entries, leftOut));
        QVERIFY2(boxes.last().text.contains("lässt sich nicht lesen"), qPrintable(boxes.last().text));
    }

    // A refused login says what to do about it and keeps the server's words.
    void refusedLoginExplainsItself()
    {
        ScriptedSmtp server({{"EHLO", "250-scripted\r\n250 AUTH LOGIN PLAIN"},
                             {"AUTH", "535 5.7.8 Authentication credentials invalid"}});
        frmMain window;
        fillComplete(window);
        fill(window, "txtServer", server.address());
        fill(window, "txtUserName", "verein");
        fill(window, "txtPassword", "falsch");
        window.findChild<QCheckBox *>("ckLogin")->setChecked(true);
        window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(false);
        MessageBoxRecorder boxes;
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(boxes.count(), 1);
        const QString reply = "535 5.7.8 Authentication credentials invalid (" + server.address() + ")";
        QVERIFY2(boxes.last().text.contains(reply + "\r\nBenutzername oder Passwort falsch, oder der Anbieter "
                                                    "verlangt ein App-Passwort oder OAuth2"),
                 qPrintable(boxes.last().text));
        auto *protocol = window.findChild<QListWidget *>("lstStatus");
        QVERIFY(!protocol->findItems("Fehler: " + reply, Qt::MatchExactly).isEmpty());
        QVERIFY(server.commands().filter("MAIL FROM").isEmpty());
    }

    // The server is asked what it takes before anything is sent; a mail too large for it
    // is refused by the check, naming both sizes.
    void mailLargerThanTheServerTakesIsRefused()
    {
        ScriptedSmtp server({{"EHLO", "250-scripted\r\n250-PIPELINING\r\n250 SIZE 1000000"}});
        frmMain window;
        fillComplete(window);
        fill(window, "txtServer", server.address());
        QTemporaryDir dir;
        const auto attach = [&](qint64 bytes) {
            QFile file(dir.filePath(QStringLiteral("anlage%1.bin").arg(bytes)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(bytes, 'x')) == bytes);
            auto *attachments = window.findChild<QListWidget *>("lstAnlagen");
            attachments->clear();
            attachments->addItem(file.fileName());
        };
        attach(100 * 1000);
        QVERIFY(PreSendCheck::SizeFinding(window).isEmpty());
        attach(2 * 1000 * 1000);
        const QString finding = PreSendCheck::SizeFinding(window);
        const QString mailSize = QLocale(QLocale::German).toString(PreSendCheck::EstimatedMailSize(window));
        QVERIFY(PreSendCheck::EstimatedMailSize(window) > 2 * 1000 * 1000 * 4 / 3);
        for (const QString &text : {QStringLiteral("Prüfe Nachrichtengröße ... ACHTUNG:"), mailSize + " Bytes",
                                    QStringLiteral("(1.000.000 Bytes)"), QStringLiteral("127.0.0.1")})
            QVERIFY2(finding.contains(text), qPrintable(finding));
        QVERIFY(server.commands().contains("EHLO example.org"));
        QVERIFY(server.commands().contains("QUIT"));
        QVERIFY(server.commands().filter("MAIL").isEmpty());

        // The report shows once the server has been asked.
        QString shown;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                poll.stop();
                shown = modal->findChild<QPlainTextEdit *>("txtFehler")->toPlainText();
                modal->close();
            }
        });
        poll.start(20);
        QVERIFY(!PreSendCheck::CheckBeforeSend(window));
        QVERIFY2(shown.contains("(1.000.000 Bytes)"), qPrintable(shown));
    }

    // A host the session refuses is not kept, and neither is the port that came with it.
    void refusedHostKeepsTheSavedPort()
    {
        clsSendMail session;
        session.setPersistentSettings(true);
        session.setSMTPHostValidation(3);
        session.setSMTPHost("127.0.0.1");
        session.setSMTPPort(587);
        session.setSMTPHost("gibt-es-nicht.invalid");
        session.setSMTPPort(25);
        QCOMPARE(session.SMTPHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(session.SMTPPort(), 587);
        QCOMPARE(stored("RemotePort").trimmed(), QStringLiteral("587"));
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
