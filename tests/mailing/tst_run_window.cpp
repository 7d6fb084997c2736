/*
 * Exercises the mailing run through the main window against a local RunServer. Each test fills the
 * window with prepare(), presses buttons found by object name, and then checks four things: what
 * the server received, the lines in the status list, the boxes captured by MessageBoxRecorder, and
 * the DeliveryJournal left on disk. Clicking the send button returns only after the run has ended,
 * so results are checked right after the click. Answers to boxes are queued, in order, before the
 * action that shows them. Several tests first write a journal and then call
 * RunJournalCommands::OfferResume, the offer made when the program starts.
 */
#include "FileChooserRecorder.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "RunServer.h"
#include "WindowTestTools.h"
#include "mailing/MailingRun.h"
#include "mailing/MainSettings.h"
#include "mailing/SendingLimitsBox.h"
#include "mailing/ServerPage.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/frmVorschau.h"
#include "mailing/frmMain.h"
#include "platform/QtMessageBox.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace windowtest;

namespace {

// A macro rather than a helper, so that QFAIL returns from the test slot itself. It declares the
// named RunServer in the caller's scope and passes any extra arguments to start().
#define START_SERVER(server, ...)                                                                                      \
    RunServer server;                                                                                                  \
    if (!server.start(__VA_ARGS__))                                                                                    \
        QFAIL(qPrintable(server.error()));

void prepare(frmMain &window, int port, const QStringList &recipients)
{
    // Retry waits of 200, 500 and 1000 ms keep temporary refusals from holding a test for long.
    // The policy is set on the engine before any run starts.
    RetryPolicy policy;
    policy.retryWaitsMs = {200, 500, 1000};
    window.mailingRun()->engine()->setRetryPolicy(policy);
    window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
    window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
    window.findChild<QLineEdit *>("txtFromName")->setText("Versand");
    window.findChild<QLineEdit *>("txtFrom")->setText("absender@example.de");
    window.findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    window.findChild<QListWidget *>("lstEmpfaenger")->addItems(recipients);
}

// Finds real, visible QMessageBox windows titled "Fehler"; these are the modeless boxes shown once
// installQtMessageBox is in use, and they are not seen by the recorder.
QList<QMessageBox *> openFailureBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->windowTitle() == QLatin1String("Fehler"))
            boxes << box;
    }
    return boxes;
}

QStringList protocol(frmMain &window)
{
    QStringList lines;
    // Returns the status list's lines in the order they were added.
    const QListWidget *list = window.findChild<QListWidget *>("lstStatus");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Delivery order can vary, for example across several connections, so deliveries are compared as
// sorted lists.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A journal as a run killed after its second mail leaves it: two sent, the third in flight.
void leaveInterruptedJournal(int port, const QStringList &recipients, const QStringList &attachments = {})
{
    // describe() fills subject, sender and server for the port. The journal then holds indexes 0
    // and 1 as Sent after one attempt, index 2 as in flight, and the rest untouched, so a resume
    // reports 2 of n.
    RunDescription description = describe(port, recipients);
    description.attachments = attachments;
    DeliveryJournal journal;
    QVERIFY(journal.create(description));
    QVERIFY(journal.record({0, 1}, DeliveryState::Sent, 1, QString()));
    QVERIFY(journal.markInFlight({2}));
}

} // namespace

// The mailing run through the main window: refusals that do not hold the run, the resume
// box at start, and the list of refused recipients.
class tst_run_window : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Stored settings from an earlier test would carry over into the window's defaults.
        clearStore();
        // The question before a run has its own test.
        store("VersandRueckfrage", "0");
        // Every test starts with no journal; otherwise the window would first ask about resuming
        // or replacing one.
        DeliveryJournal().discard();
    }

    void thousandWithNobodyAtTheDesk()
    {
        START_SERVER(server);
        // Makes the failure summary a real modeless window, which openFailureBoxes() then finds.
        platform::installQtMessageBox();
        // Any box that would wait for someone is recorded and answered instead.
        MessageBoxRecorder blocking;
        const QStringList recipients = thousandRecipients();
        frmMain window;
        window.show();
        prepare(window, server.port, recipients);
        QList<bool> sendEnabledAtFailure;
        connect(window.mailingRun()->engine(), &RunEngine::mailFailed, this,
                [&] { sendEnabledAtFailure << window.findChild<QPushButton *>("cmdSend")->isEnabled(); });
        window.findChild<QPushButton *>("cmdSend")->click();

        QCOMPARE(blocking.count(), 0);
        // mailFailed fires 30 times during this run, and the summary box below counts them.
        QCOMPARE(sendEnabledAtFailure.size(), 30);
        QVERIFY(!sendEnabledAtFailure.contains(true));
        const QList<QMessageBox *> boxes = openFailureBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->icon(), QMessageBox::Critical);
        QVERIFY(boxes[0]->text().startsWith("Der Versand der Mail wurde auf folgenden Gründen abgebrochen: \r\n\r\n"));
        // The box shows the first failure in full and counts the other 30 − 1 = 29.
        QVERIFY2(boxes[0]->text().endsWith("… und 29 weitere Fehler, siehe Protokoll"), qPrintable(boxes[0]->text()));
        QVERIFY(window.findChild<QPushButton *>("cmdSend")->isEnabled());

        QStringList expected;
        for (const QString &address : recipients) {
            if (!address.startsWith("reject550"))
                expected << address;
        }
        QCOMPARE(sorted(server.delivered()), sorted(expected));
        const QStringList lines = protocol(window);
        // 980 + 20 = 1000: every recipient ends up either sent or refused.
        QVERIFY(lines.contains("Versand beendet: 980 gesendet, 20 abgewiesen, 0 vorübergehend abgewiesen."));
        int refusedLines = 0;
        for (const QString &line : lines)
            refusedLines += line.startsWith("Nicht zugestellt: reject550-");
        QCOMPARE(refusedLines, 20);

        // The refused recipients go to a list file of their own for a second run.
        QTemporaryDir folder;
        FileChooserRecorder chooser;
        chooser.queuePath(folder.filePath("abgewiesen.adr"));
        QPushButton *save = window.findChild<QPushButton *>("cmdAbgewieseneSpeichern");
        QVERIFY(save->isEnabled());
        save->click();
        QFile saved(folder.filePath("abgewiesen.adr"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QStringList refused;
        for (const QString &address : recipients) {
            if (address.startsWith("reject550"))
                refused << address + "\r\n";
        }
        // Each refused address is written with "\r\n", in the order of the recipient list, with no
        // header because this list has no fields.
        QCOMPARE(QString::fromLatin1(saved.readAll()), refused.join(QString()));
        for (QMessageBox *box : boxes)
            box->close();
        // Clears the modeless box handler so later tests in this process do not get real Qt boxes.
        platform::setModelessBoxHandler({});
    }

    // A list with fields: the run and its journal carry them, and the refused go to their
    // file with their fields under the list's header line.
    void refusedKeepTheirFields()
    {
        START_SERVER(server);
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        // No recipients are given here; they come from the list file loaded below.
        prepare(window, server.port, {});
        QTemporaryDir folder;
        QFile list(folder.filePath("mitglieder.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // A semicolon-separated list with a header line. Bert's name is quoted because it contains
        // the separator, his town is empty, and "Köln" is written as the single byte \xF6, which
        // must come back as ö in the fields.
        list.write("Vorname;E-Mail;Ort\r\nAnna;anna@example.de;K\xF6ln\r\n\"Bert; B.\";reject550-bert@example.de;\r\n"
                   "Carl;carl@example.de;Bonn\r\n");
        list.close();
        FileChooserRecorder chooser;
        chooser.queuePath(list.fileName());
        window.findChild<QPushButton *>("cmdEmpfängeröffnen")->click();
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(sorted(server.delivered()), (QStringList{"anna@example.de", "carl@example.de"}));

        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        // The address column is not a field; only the other columns are kept, in file order.
        QCOMPARE(journal.description().fieldNames, (QStringList{"Vorname", "Ort"}));
        QList<QStringList> fields;
        for (const DeliveryJournal::Entry &entry : journal.read().entries)
            fields << entry.fields;
        // The empty trailing value stays an empty string, so each entry keeps one value per field
        // name.
        QCOMPARE(fields, (QList<QStringList>{{"Anna", "Köln"}, {"Bert; B.", ""}, {"Carl", "Bonn"}}));
        journal.close();

        chooser.queuePath(folder.filePath("abgewiesen.adr"));
        window.findChild<QPushButton *>("cmdAbgewieseneSpeichern")->click();
        QFile saved(folder.filePath("abgewiesen.adr"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved line puts the address column first, quotes "Bert; B." again because it
        // contains the separator, and keeps the empty town as an empty last field.
        QCOMPARE(saved.readAll(), QByteArray("E-Mail;Vorname;Ort\r\nreject550-bert@example.de;\"Bert; B.\";\r\n"));

        // The next run takes the journal over: while it runs, there is nothing of the last
        // run to save.
        QList<bool> saveEnabledWhileSending;
        connect(window.mailingRun()->engine(), &RunEngine::sending, this, [&] {
            saveEnabledWhileSending << window.findChild<QPushButton *>("cmdAbgewieseneSpeichern")->isEnabled();
        });
        window.findChild<QPushButton *>("cmdSend")->click();
        // One sending signal per recipient, three in all, and each time the save button is
        // disabled because the journal now belongs to the running run.
        QCOMPARE(saveEnabledWhileSending, QList<bool>({false, false, false}));
        // Enabled again once the run ends, because the journal then describes the finished run.
        QVERIFY(window.findChild<QPushButton *>("cmdAbgewieseneSpeichern")->isEnabled());
    }

    void closingStopsAWaitingRun()
    {
        START_SERVER(server);
        MessageBoxRecorder boxes;
        auto *window = new frmMain;
        // close() then only hides the window, so the test can check it and delete it itself.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        prepare(*window, server.port, {"busy451@example.de", "a@example.de", "b@example.de"});
        RetryPolicy policy;
        // One-minute waits: the test passes only if closing ends the run without waiting them out.
        policy.retryWaitsMs = {60000, 60000, 60000};
        window->mailingRun()->engine()->setRetryPolicy(policy);
        // Closed while the run waits a minute to try the refused address again.
        connect(window->mailingRun()->engine(), &RunEngine::status, this, [window](const QString &line) {
            if (line.startsWith("Vorübergehend abgewiesen"))
                QTimer::singleShot(200, window, &QWidget::close);
        });
        QElapsedTimer timer;
        timer.start();
        window->findChild<QPushButton *>("cmdSend")->click();
        // The click returns well before the one-minute wait, so closing ended the wait.
        QVERIFY(timer.elapsed() < 30000);
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(sorted(server.delivered()), (QStringList{"a@example.de", "b@example.de"}));
        delete window;
        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        // The run stays unfinished, with the refused address Deferred after one attempt, so a
        // later start can offer to go on.
        QVERIFY(!journal.isFinished());
        QCOMPARE(journal.read().entries.first().state, DeliveryState::Deferred);
        QCOMPARE(journal.read().entries.first().attempts, 1);
    }

    void resumeContinues()
    {
        START_SERVER(server);
        const QStringList recipients{"a@example.de", "b@example.de", "c@example.de", "d@example.de"};
        leaveInterruptedJournal(server.port, recipients);
        MessageBoxRecorder boxes;
        // Yes is the first caption, "Fortsetzen".
        boxes.queueAnswer(platform::BoxAnswer::Yes);
        frmMain window;
        window.show();
        RunJournalCommands::OfferResume(window);

        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Versand fortsetzen"));
        // The count of two comes from the two entries leaveInterruptedJournal records as Sent.
        QVERIFY2(boxes.last().text.startsWith("Der letzte Versand wurde nach 2 von 4 Empfängern unterbrochen."),
                 qPrintable(boxes.last().text));
        // The box names the address that was in flight.
        QVERIFY(boxes.last().text.contains("c@example.de"));
        // Yes, No and Cancel map to these three captions in order, as
        // resumeShowsTheJournalThenDiscards also relies on.
        QCOMPARE(boxes.last().captions, (QStringList{"&Fortsetzen", "&Verwerfen", "&Journal anzeigen"}));
        // The in-flight address is sent again along with the untouched one; the two already sent
        // are not.
        QCOMPARE(server.delivered(), recipients.mid(2));
        QVERIFY(protocol(window).contains(
            "Beim Abbruch des letzten Versands in Zustellung, möglicherweise doppelt erhalten: c@example.de"));
        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        QVERIFY(journal.isFinished());
    }

    void newRunAsksBeforeReplacingAnInterruptedOne()
    {
        START_SERVER(server);
        leaveInterruptedJournal(server.port, {"a@example.de", "b@example.de", "c@example.de"});
        // No keeps the interrupted run: nothing is sent and its journal stays as it was.
        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        frmMain window;
        window.show();
        prepare(window, server.port, {"neu@example.de"});
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Warning);
        QVERIFY(server.delivered().isEmpty());
        DeliveryJournal kept;
        QCOMPARE(kept.open(), DeliveryJournal::Opening::Opened);
        QCOMPARE(kept.read().entries.size(), 3);
        // Closed before the next press, which takes the journal over.
        kept.close();

        // Yes lets the new run replace the interrupted journal.
        boxes.queueAnswer(platform::BoxAnswer::Yes);
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(server.delivered(), QStringList{"neu@example.de"});
    }

    void resumeShowsTheJournalThenDiscards()
    {
        START_SERVER(server);
        leaveInterruptedJournal(server.port, {"a@example.de", "b@example.de", "c@example.de"});
        MessageBoxRecorder boxes;
        // Cancel picks "Journal anzeigen"; the box then comes back and No discards the journal.
        boxes.queueAnswer(platform::BoxAnswer::Cancel);
        boxes.queueAnswer(platform::BoxAnswer::No);
        frmMain window;
        window.show();
        QString shown;
        // Reads the journal dialog's text while it is shown modally, before it closes.
        whenModalShows([&](QWidget *journal) {
            if (auto *text = journal ? journal->findChild<QPlainTextEdit *>("txtJournal") : nullptr)
                shown = text->toPlainText();
        });
        RunJournalCommands::OfferResume(window);
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(shown.contains("a@example.de – gesendet"), qPrintable(shown));
        QVERIFY2(shown.contains("c@example.de – in Zustellung"), qPrintable(shown));
        // Discarding removes the journal and sends nothing.
        QVERIFY(!DeliveryJournal().exists());
        QVERIFY(server.delivered().isEmpty());
    }

    // From the preview of one member's mail, "Testmail an mich" sends that mail to the sender:
    // the box says so, the protocol and the journal know nothing of it.
    void testMailFromThePreview()
    {
        START_SERVER(server);
        MessageBoxRecorder boxes;
        frmMain window;
        // The window is not shown; the preview still opens from it.
        prepare(window, server.port, {"a@example.de", "b@example.de"});
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        // Row 1 selects the second recipient, whose mail the preview shows.
        list->setCurrentRow(1);
        window.findChild<QPushButton *>("cmdVorschau")->click();
        QPointer<frmVorschau> preview = window.findChild<frmVorschau *>();
        QVERIFY(preview);
        // What the user sees is what is sent, even when the list changes meanwhile.
        list->clear();
        preview->cmdTestmail()->click();

        QCOMPARE(boxes.count(), 1);
        // The test mail goes to the sender's own address, not to the selected recipient.
        QCOMPARE(boxes.last().text, QStringLiteral("Die Testmail wurde an absender@example.de gesendet."));
        QCOMPARE(server.delivered(), QStringList{"absender@example.de"});
        QVERIFY(protocol(window).isEmpty());
        // Absent means the test mail wrote no journal at all.
        QCOMPARE(DeliveryJournal().open(), DeliveryJournal::Opening::Absent);
        preview->close();
    }

    void presetsFillTheLimits_data()
    {
        QTest::addColumn<QString>("server");
        // The four fields are per minute, per hour, per day and per mail, in that order; an empty
        // string means no preset for that limit.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("note");
        // Where the provider names how many connections it takes at once, the field goes no higher.
        QTest::addColumn<int>("connections");
        QTest::addRow("Microsoft 365") << "smtp.office365.com:587" << QStringList{"30", "", "10000", ""}
                                       << "Microsoft 365 / Outlook: 30 pro Minute, 10.000 pro Tag." << 3;
        QTest::addRow("Outlook") << "smtp-mail.outlook.com:587" << QStringList{"30", "", "10000", ""}
                                 << "Microsoft 365 / Outlook" << 3;
        QTest::addRow("Gmail") << "smtp.gmail.com:465" << QStringList{"", "", "500", ""} << "Gmail: 500 pro Tag." << 10;
        QTest::addRow("IONOS") << "smtp.ionos.de" << QStringList{"", "50", "", "200"}
                               << "IONOS: 50 pro Stunde, 200 pro Mail." << 10;
        QTest::addRow("GMX publishes none") << "mail.gmx.net:587" << QStringList{"", "", "", ""}
                                            << "GMX: keine Angaben. Der Anbieter veröffentlicht keine Versandlimits" << 10;
        QTest::addRow("WEB.DE publishes none") << "smtp.web.de" << QStringList{"", "", "", ""} << "WEB.DE: keine Angaben." << 10;
        QTest::addRow("T-Online publishes none") << "securesmtp.t-online.de" << QStringList{"", "", "", ""}
                                                 << "T-Online: keine Angaben." << 10;
        // An unknown server fills nothing and leaves the provider label empty.
        QTest::addRow("any other server") << "mail.verein.example" << QStringList{"", "", "", ""} << "" << 10;
    }
    // Entering a provider's server fills the empty limits with what it publishes; the figures
    // stay editable, are kept with the settings, and a later server does not overwrite them.
    void presetsFillTheLimits()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, fields);
        QFETCH(QString, note);
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        auto *txtServer = window.findChild<QLineEdit *>("txtServer");
        const QStringList names{"txtProMinute", "txtProStunde", "txtProTag", "txtProMail"};
        const auto shown = [&] {
            QStringList texts;
            for (const QString &name : names)
                texts << window.findChild<QLineEdit *>(name)->text();
            return texts;
        };
        QCOMPARE(shown(), (QStringList{"", "", "", ""}));
        auto *spnVerbindungen = window.findChild<QSpinBox *>("spnVerbindungen");
        QCOMPARE(spnVerbindungen->value(), 1);
        // Raised to 10 before the server is entered, so a provider's cap visibly lowers it, here
        // to 3, while other servers leave it at 10.
        spnVerbindungen->setValue(10);
        txtServer->setText(server);
        // setText() does not emit editingFinished, so it is emitted by hand, as leaving the field
        // would do.
        emit txtServer->editingFinished();
        QCOMPARE(shown(), fields);
        QFETCH(int, connections);
        QCOMPARE(spnVerbindungen->value(), connections);
        const QString label = window.findChild<QLabel *>("lblAnbieter")->text();
        QVERIFY2(note.isEmpty() ? label.isEmpty() : label.startsWith(note), qPrintable(label));

        // A per-mail limit typed by hand, before a different server is entered.
        window.findChild<QLineEdit *>("txtProMail")->setText("25");
        txtServer->setText("smtp.gmail.com");
        emit txtServer->editingFinished();
        QStringList edited = fields;
        edited[3] = "25";
        // For example, after an unknown server the fields read "", "", "", "25": the day preset of
        // 500 stays out because a limit was already typed. After a server with presets, its
        // figures stay and only the per-mail field changes.
        if (fields == QStringList{"", "", "", ""})
            edited[2] = ""; // a limit typed by hand keeps the preset away
        QCOMPARE(shown(), edited);
        MainSettings::SaveSettings(window);
        frmMain next;
        // A new window loads the saved settings, and its limits must match the ones shown here.
        QCOMPARE(next.serverPage()->limits()->limits(), window.serverPage()->limits()->limits());
        // The defaults button replaces the figures with the current server's preset, dropping the
        // typed 25.
        window.findChild<QPushButton *>("cmdVorgaben")->click();
        QCOMPARE(shown(), (QStringList{"", "", "500", ""}));
    }

    // The server takes two mails, then refuses the sender: the window names the pause in the
    // protocol and the status line, and "Jetzt fortsetzen" goes on at once.
    void pauseShowsAndContinuesNow()
    {
        const QString refusal = "450 4.7.0 Mail send limit exceeded, try again later";
        // The server accepts two mails and then refuses with the quota reply. With a reopen time
        // of 0 ms, it takes mail again as soon as the run continues.
        START_SERVER(server, {"--quota", "2", "--quota-reply", refusal, "--quota-reopen-ms", "0"});
        // Any box is answered Yes, so nothing interrupts the continuation.
        MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
        frmMain window;
        window.show();
        const QStringList recipients{"a@example.de", "b@example.de", "c@example.de", "d@example.de"};
        prepare(window, server.port, recipients);
        QString status;
        bool continueEnabled = false;
        connect(window.mailingRun()->engine(), &RunEngine::paused, this, [&] {
            // A zero-length timer reads the label and clicks the button once control is back in
            // the event loop, after the paused signal has been delivered.
            QTimer::singleShot(0, &window, [&] {
                status = window.findChild<QLabel *>("lblProgress")->text();
                auto *button = window.findChild<QPushButton *>("cmdJetztFortsetzen");
                continueEnabled = button->isEnabled();
                button->click();
            });
        });
        window.findChild<QPushButton *>("cmdSend")->click();
        QVERIFY(continueEnabled);
        // The time is shown as hours and minutes; "noch 2" is 4 recipients minus the 2 the server
        // took before refusing.
        const QRegularExpression expected("^Versandlimit des Servers erreicht: " + QRegularExpression::escape(refusal) +
                                          "\\. Fortsetzung um \\d\\d:\\d\\d, noch 2 Empfänger\\.$");
        QVERIFY2(expected.match(status).hasMatch(), qPrintable(status));
        QVERIFY(protocol(window).contains(status));
        // "Jetzt fortsetzen" sends the remaining two without waiting for the shown time.
        QCOMPARE(sorted(server.delivered()), recipients);
        // Both buttons are disabled again once the run has ended.
        QVERIFY(!window.findChild<QPushButton *>("cmdJetztFortsetzen")->isEnabled());
        QVERIFY(!window.findChild<QPushButton *>("cmdVersandAnhalten")->isEnabled());
    }

    // "Versand anhalten" ends the run after the mail in progress; the resume box sends the rest.
    void stopButtonThenResume()
    {
        // 100 ms of data delay per mail keeps the second mail in progress when stop is pressed.
        START_SERVER(server, {"--data-delay-ms", "100"});
        MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
        frmMain window;
        window.show();
        const QStringList recipients{"a@example.de", "b@example.de", "c@example.de", "d@example.de", "e@example.de"};
        prepare(window, server.port, recipients);
        int sending = 0;
        bool stopEnabled = false;
        const QMetaObject::Connection stopping =
            connect(window.mailingRun()->engine(), &RunEngine::sending, this, [&] {
                // Stops on the second sending signal. The mail in progress still completes, so the
                // first two are delivered and three remain.
                if (++sending != 2)
                    return;
                auto *button = window.findChild<QPushButton *>("cmdVersandAnhalten");
                stopEnabled = button->isEnabled();
                button->click();
            });
        window.findChild<QPushButton *>("cmdSend")->click();
        // Disconnected so the resumed run's sending signals do not press stop again.
        disconnect(stopping);
        QVERIFY(stopEnabled);
        QCOMPARE(server.delivered(), recipients.mid(0, 2));
        QVERIFY(protocol(window).contains("Versand angehalten: 3 Empfänger ohne Ergebnis; er kann beim nächsten Start "
                                          "fortgesetzt werden."));
        // Yes on the resume box sends the remaining three.
        RunJournalCommands::OfferResume(window);
        QCOMPARE(server.delivered(), recipients);
    }

    // A run paused at a quota and closed, with one mail whose end was never answered: the
    // resume box says when the run goes on and names the uncertain mail.
    void resumeBoxNamesPauseAndUncertainMail()
    {
        const QDateTime until(QDate(2026, 12, 17), QTime(9, 30));
        {
            DeliveryJournal journal;
            // Port 2525 has no server behind it; the box is answered No, so no connection is
            // attempted.
            QVERIFY(journal.create(describe(2525, {"a@example.de", "b@example.de", "c@example.de"})));
            QVERIFY(journal.record({0}, DeliveryState::Sent, 1, "250 OK"));
            QVERIFY(journal.record({1}, DeliveryState::Uncertain, 1, QString()));
            // The pause time is shown in the box as day.month.year and hour:minute.
            QVERIFY(journal.setPause({until, "Versandlimit des Servers erreicht: 550 5.4.5 Daily user sending limit "
                                             "exceeded"}));
        }
        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        frmMain window;
        window.show();
        RunJournalCommands::OfferResume(window);
        QCOMPARE(boxes.count(), 1);
        const QString text = boxes.last().text;
        QVERIFY2(text.contains("Die Mail an b@example.de ist ungewiss: ihr Ende wurde gesendet, aber vom Server nicht "
                               "beantwortet."),
                 qPrintable(text));
        QVERIFY2(text.contains("Der Versand ist pausiert (Versandlimit des Servers erreicht: 550 5.4.5 Daily user "
                               "sending limit exceeded). Fortgesetzt wird er am 17.12.2026 um 09:30"),
                 qPrintable(text));
    }

    void resumeNamesChangedAttachments()
    {
        START_SERVER(server);
        QTemporaryDir folder;
        const QString kept = folder.filePath("bleibt.txt");
        const QString changed = folder.filePath("neu.txt");
        // Both files have the same content when the journal records them.
        for (const QString &path : {kept, changed}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("vorher\r\n");
        }
        leaveInterruptedJournal(server.port, {"a@example.de", "b@example.de", "c@example.de"}, {kept, changed});
        QFile file(changed);
        // Only the second file changes after the journal was written, so the box must name it and
        // not the first.
        QVERIFY(file.open(QIODevice::Append));
        file.write("nachher\r\n");
        file.close();

        MessageBoxRecorder boxes;
        boxes.queueAnswer(platform::BoxAnswer::Yes); // continue
        // No to going on with the changed attachment stops the resume before any mail is sent.
        boxes.queueAnswer(platform::BoxAnswer::No);  // not with the changed attachment
        frmMain window;
        RunJournalCommands::OfferResume(window);
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.last().text.contains(changed));
        QVERIFY(!boxes.last().text.contains(kept));
        QVERIFY(server.delivered().isEmpty());
        // The journal waits for the next start.
        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        // The run stays unfinished, so the next start offers it again.
        QVERIFY(!journal.isFinished());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_run_window)
#include "tst_run_window.moc"
