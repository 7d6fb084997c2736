// Mail that came back, read from the sender's real mailbox: a run through a real Postfix whose
// reports land in a Dovecot mailbox, the reports fetched from the window, the gone addresses
// struck from the list and named by the next run, and nothing in the mailbox lost.
#include "GuiTestMain.h"
#include "MailHost.h"
#include "MessageBoxRecorder.h"
#include "WindowTestTools.h"
#include "address/UnreachableAddresses.h"
#include "bounce/RunHeader.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/Pop3Mailbox.h"
#include "mailing/RecipientPage.h"
#include "mailing/frmMain.h"
#include "mailing/frmUnzustellbar.h"
#include "run/BounceCollection.h"
#include "run/BounceOverview.h"
#include "run/MailIdentity.h"
#include "run/DeliveryJournal.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using platform::BoxAnswer;

namespace {

const QString kFolder = QStringLiteral("Brevanto/Unzustellbar");

void fill(frmMain &window, const char *name, const QString &text)
{
    if (auto *line = window.findChild<QLineEdit *>(name))
        line->setText(text);
    else
        window.findChild<QPlainTextEdit *>(name)->setPlainText(text);
}

QString fixtureFile(const char *name)
{
    return testing::testsDir() + QStringLiteral("/mailing/bounces/") + QLatin1String(name);
}

// A newsletter from `user` through the mail host to one member who gets it, two who no longer
// exist, a full mailbox and a domain whose server refuses by policy.
void sendNewsletter(frmMain &window, const MailHost &host, const char *user)
{
    fill(window, "txtSubject", "Neuigkeiten");
    fill(window, "txtMsg", "Hallo zusammen");
    fill(window, "txtFromName", "Vorstand");
    fill(window, "txtFrom", host.address(user));
    fill(window, "txtServer", QStringLiteral("127.0.0.1:%1").arg(host.port("smtp")));
    window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(false);
    window.findChild<QListWidget *>("lstEmpfaenger")
        ->addItems({"kunde@verein.example.com", "weg-a@verein.example.com", "weg-b@verein.example.com", "voll@verein.example.com",
                    "jemand@streng.example.com"});
    MessageBoxRecorder boxes(BoxAnswer::Yes);
    // A gap the check before the run finds fails the test instead of leaving it waiting.
    windowtest::whenModalShows([](QWidget *modal) {
        if (modal)
            QFAIL(qPrintable(modal->findChild<QPlainTextEdit *>("txtFehler")->toPlainText()));
    });
    window.findChild<QPushButton *>("cmdSend")->click();
}

} // namespace

class tst_bounces : public QObject {
    Q_OBJECT
private slots:
    // Without a run to match to, or without a mailbox to read, the fetch says why.
    void fetchSaysWhyItCannot()
    {
        frmMain window;
        MessageBoxRecorder boxes(BoxAnswer::Ok);
        auto *fetch = window.findChild<QPushButton *>("cmdUnzustellbareAbrufen");
        fetch->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.startsWith("Es gibt noch keinen Versand"), qPrintable(boxes.last().text));

        RunDescription run;
        run.recipients = {"eins@example.org"};
        run.from = "absender@example.org";
        DeliveryJournal journal;
        QVERIFY(journal.create(run));
        journal.close();
        fill(window, "txtIMAPServer", "");
        fill(window, "txtPOPServer", "");
        fetch->click();
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(boxes.last().text.startsWith("Es ist weder ein IMAP- noch ein POP3-Server eingetragen"),
                 qPrintable(boxes.last().text));
        QVERIFY(!window.findChild<frmUnzustellbar *>());
        QVERIFY(journal.discard());
    }

    void fetchedFromTheWindowAndStruck()
    {
        REQUIRE_MAILHOST(host);
        const char *user = "absender-45";
        QTemporaryDir folder;
        const QString listFile = folder.filePath("Mitglieder.adr");
        frmMain window;
        window.recipientPage()->setListFile(listFile);
        QVERIFY(host.drop(user, {fixtureFile("unrelated.eml"), fixtureFile("vacation.eml")}));
        sendNewsletter(window, host, user);
        // Four reports come back: two unknown users, the full mailbox, the policy refusal.
        QVERIFY(host.waitFor(user, 2 + 4));

        fill(window, "txtIMAPServer", QStringLiteral("127.0.0.1:%1").arg(host.port("plain_imap")));
        fill(window, "txtUserName", host.address(user));
        fill(window, "txtPassword", host.password());
        MessageBoxRecorder boxes(BoxAnswer::Ok);
        window.findChild<QPushButton *>("cmdUnzustellbareAbrufen")->click();
        QCOMPARE(boxes.count(), 0);
        auto *dialog = window.findChild<frmUnzustellbar *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->lblZusammenfassung()->text(),
                 QStringLiteral("Im Postfach: 6 Nachrichten, davon 4 Unzustellbarkeitsberichte (4 neu). Eine automatische "
                                "Antwort (etwa eine Abwesenheitsnotiz) zählt nicht als unzustellbar."));
        QTreeWidget *rows = dialog->lstUnzustellbar();
        QStringList shown;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = rows->topLevelItem(i);
            const bool checkable = row->flags() & Qt::ItemIsUserCheckable;
            shown << QStringLiteral("%1 %2 %3 %4")
                         .arg(row->text(0), row->text(2), row->text(3),
                              checkable ? (row->checkState(0) == Qt::Checked ? "x" : "o") : "-");
        }
        QCOMPARE(shown, (QStringList{"weg-a@verein.example.com dauerhaft 1 x", "weg-b@verein.example.com dauerhaft 1 x",
                                     "voll@verein.example.com vorübergehend 1 -", "jemand@streng.example.com Richtlinie 1 -"}));
        QVERIFY2(rows->topLevelItem(0)->text(4).startsWith("5.1.1"), qPrintable(rows->topLevelItem(0)->text(4)));
        QVERIFY2(rows->topLevelItem(2)->text(4).startsWith("5.2.2"), qPrintable(rows->topLevelItem(2)->text(4)));
        QCOMPARE(rows->topLevelItem(3)->text(4), QStringLiteral("550 5.7.1 Message refused by policy"));
        QCOMPARE(dialog->lstNichtZugeordnet()->count(), 0);
        // Nothing deleted: the reports moved into their folder, the rest stayed.
        QCOMPARE(host.count(user), 2);
        QCOMPARE(host.count(user, kFolder), 4);

        dialog->cmdAusListeEntfernen()->click();
        auto *list = window.findChild<QListWidget *>("lstEmpfaenger");
        QStringList left;
        for (int i = 0; i < list->count(); ++i)
            left << list->item(i)->text();
        QCOMPARE(left, (QStringList{"kunde@verein.example.com", "voll@verein.example.com", "jemand@streng.example.com"}));
        QVERIFY(window.recipientPage()->RecipientsChanged());
        QCOMPARE(UnreachableAddresses(folder.filePath("Mitglieder.unzustellbar.txt")).read(),
                 (QSet<QString>{"weg-a@verein.example.com", "weg-b@verein.example.com"}));

        // Read again, the mailbox gives nothing new, and the journal still knows the bounces.
        delete dialog;
        window.findChild<QPushButton *>("cmdUnzustellbareAbrufen")->click();
        dialog = window.findChild<frmUnzustellbar *>();
        QVERIFY(dialog);
        QVERIFY2(dialog->lblZusammenfassung()->text().startsWith(
                     "Im Postfach: 2 Nachrichten, davon 0 Unzustellbarkeitsberichte (0 neu)."),
                 qPrintable(dialog->lblZusammenfassung()->text()));
        QCOMPARE(dialog->lstUnzustellbar()->topLevelItemCount(), 4);
        delete dialog;

        // A struck address that comes back into the list is named before the next run.
        list->addItem("weg-a@verein.example.com");
        boxes.clear();
        boxes.queueAnswer(BoxAnswer::Cancel);
        window.findChild<QPushButton *>("cmdSend")->click();
        QVERIFY(boxes.count() >= 1);
        QVERIFY2(boxes.last().text.startsWith("1 Empfänger sind als unzustellbar bekannt: entfernen?"),
                 qPrintable(boxes.last().text));
    }

    // Reports in the forms of other mail servers, beside Postfix's own: each lands in its class,
    // answers and unrelated mail stay out, a damaged report is kept apart, nothing is lost.
    void otherServersFormsLandInTheirClasses()
    {
        REQUIRE_MAILHOST(host);
        const char *user = "absender-47";
        frmMain window;
        sendNewsletter(window, host, user);
        QVERIFY(host.waitFor(user, 4));
        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        const QString gone = QStringLiteral("weg-a@verein.example.com");
        const QByteArray messageId = MailIdentity::messageId(journal.runId(), 1, "verein.example.com");
        QTemporaryDir samples;
        QByteArray written;
        QVERIFY(host.helper("samples", {samples.path(), host.address(user), gone, QString::fromLatin1(messageId),
                                        QString::fromLatin1(RunHeader{journal.runId(), 1}.format())},
                            &written));
        QVERIFY(host.drop(user, QString::fromLocal8Bit(written).split('\n', Qt::SkipEmptyParts)));
        QCOMPARE(host.count(user), 4 + 7);

        ImapMailbox mailbox(host.settings(user, "plain_imap", false));
        QString error;
        const std::optional<BounceCollection::Summary> summary = BounceCollection::collect(mailbox, journal, error);
        QVERIFY2(summary, qPrintable(error));
        QCOMPARE(summary->messages, 11);
        // Postfix's four, Exim's, the returned headers only, the global one, the 10 MB one and the
        // damaged one; the vacation reply is an answer, the unrelated mail nothing.
        QCOMPARE(summary->reports, 9);
        QCOMPARE(summary->autoReplies, 1);
        QCOMPARE(host.count(user), 2);
        QCOMPARE(host.count(user, kFolder), 9);

        const QList<DeliveryJournal::Bounce> bounces = journal.bounces().value();
        QStringList gotten;
        for (const DeliveryJournal::Bounce &bounce : bounces)
            gotten << bounce.address + ' ' + BounceOverview::className(bounce.bounceClass);
        gotten.sort();
        // The gone address five times hard: Postfix, Exim, headers only, global, 10 MB. The damaged
        // report names it but says no more than "fai": kept, never struck.
        QCOMPARE(gotten, (QStringList{"jemand@streng.example.com Richtlinie", "voll@verein.example.com vorübergehend",
                                      gone + " dauerhaft", gone + " dauerhaft", gone + " dauerhaft",
                                      gone + " dauerhaft", gone + " dauerhaft", gone + " vorübergehend",
                                      "weg-b@verein.example.com dauerhaft"}));
        QCOMPARE(journal.unmatchedReports()->size(), 0);
    }

    // Over POP3 the reports stay in the mailbox and are known again by their Message-ID.
    void pop3LeavesEveryReport()
    {
        REQUIRE_MAILHOST(host);
        const char *user = "absender-46";
        frmMain window;
        sendNewsletter(window, host, user);
        QVERIFY(host.waitFor(user, 4));
        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        for (int round = 0; round < 2; ++round) {
            Pop3Mailbox mailbox(host.settings(user, "plain_pop3", false));
            QString error;
            const std::optional<BounceCollection::Summary> summary = BounceCollection::collect(mailbox, journal, error);
            QVERIFY2(summary, qPrintable(error));
            QCOMPARE(summary->reports, 4);
            QCOMPARE(summary->newReports, round == 0 ? 4 : 0);
            QCOMPARE(summary->bounces, round == 0 ? 4 : 0);
        }
        QCOMPARE(host.count(user), 4);
        QCOMPARE(journal.bounces()->size(), 4);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_bounces)
#include "tst_bounces.moc"
