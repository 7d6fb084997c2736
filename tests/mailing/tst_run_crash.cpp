// A real run of the program killed with SIGKILL partway and then resumed: the server must
// see every recipient once, except at most the one the journal marks as in flight. And the
// program started again beside a damaged journal or beside a Brevanto that is sending.
#include "FileChooserRecorder.h"
#include "MessageBoxRecorder.h"
#include "RunServer.h"
#include "TestEnvironment.h"
#include "WindowTestTools.h"
#include "mailing/MailingRun.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "run/DeliveryJournal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kRecipients = 300;

QStringList recipients()
{
    QStringList list;
    for (int i = 0; i < kRecipients; ++i)
        list << QStringLiteral("r%1@example.de").arg(i);
    return list;
}

void fill(frmMain &window, int port, const QStringList &recipients)
{
    window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
    window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
    window.findChild<QLineEdit *>("txtFromName")->setText("Versand");
    window.findChild<QLineEdit *>("txtFrom")->setText("absender@example.de");
    window.findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    window.findChild<QListWidget *>("lstEmpfaenger")->addItems(recipients);
    window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(false);
}

// The program as a user runs it: fill the window and press the send button.
int childRun(int port)
{
    frmMain window;
    window.show();
    fill(window, port, recipients());
    // The other tests read the server's deliveries right after click(), so a click returns only
    // once the run has ended; here the parent kills this child while it is still inside this call.
    window.findChild<QPushButton *>("cmdSend")->click();
    // Reached only if the run finishes before the kill, which the parent then reports as a failed
    // test.
    return 0;
}

// Minutes pass in two seconds, on one timeline for the test and its children: it starts at
// the moment `origin` (milliseconds since the epoch), given to each child.
constexpr double kClockSpeed = 30;

void useFastClock(qint64 origin)
{
    // Maps real time since `origin` thirty times faster; for example, a reading taken two real
    // seconds after `origin` gives `origin` plus sixty seconds. The parent passes the same
    // `origin` to the killed child and to the resuming child, so mails sent before the kill fall
    // in the same fast minute as mails sent after the resume.
    platform::setClockForTesting(
        [origin] {
            const qint64 real = QDateTime::currentMSecsSinceEpoch();
            return QDateTime::fromMSecsSinceEpoch(origin + qint64((real - origin) * kClockSpeed));
        },
        kClockSpeed);
}

// A run at five recipients a minute over `connections` connections, its limit asked about and
// confirmed.
int childRunLimited(int port, qint64 origin, int connections)
{
    // Installed before the window exists, so the run reads the fast clock from its first mail on.
    useFastClock(origin);
    // Every box is answered Yes, including the question about the limit.
    MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
    frmMain window;
    window.show();
    // Fifteen recipients at five a minute span three fast minutes, which is about six real
    // seconds.
    fill(window, port, recipients().mid(0, 15));
    window.findChild<QLineEdit *>("txtProMinute")->setText("5");
    window.findChild<QSpinBox *>("spnVerbindungen")->setValue(connections);
    window.findChild<QPushButton *>("cmdSend")->click();
    return 0;
}

// A Brevanto that has the journal open until its input ends.
int childHold()
{
    // Runs in its own process; while it holds the journal open, the test's window must refuse both
    // the resume offer and a new run.
    DeliveryJournal journal;
    // Exit code 3 means the journal could not be opened; the parent then never reads the HELD
    // line.
    if (journal.open() != DeliveryJournal::Opening::Opened)
        return 3;
    // Flushed at once, because stdout goes to a pipe and would otherwise sit in the buffer while
    // the parent's waitForReadyRead times out.
    std::printf("HELD\n");
    std::fflush(stdout);
    // Returns only at end of input, which comes when the parent calls closeWriteChannel; the
    // journal is released when `journal` goes out of scope on return.
    while (std::getchar() != EOF) {
    }
    return 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing journal compares unequal
    // to any real one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The journal of a run stopped after 300 of 600 mails, its log folded into the file.
void leaveHalfRun()
{
    RunDescription description;
    // Twice as many recipients as entries recorded below, so the journal describes a run that
    // stopped halfway.
    for (int i = 0; i < 600; ++i)
        description.recipients << QStringLiteral("r%1@example.de").arg(i);
    description.subject = QStringLiteral("Rundbrief");
    description.from = QStringLiteral("absender@example.de");
    description.smtpHost = QStringLiteral("127.0.0.1");
    DeliveryJournal journal;
    QVERIFY(journal.create(description));
    // Indexes 0 to 299 are recorded as Sent after one attempt with a "250 OK" reply. A failed
    // QVERIFY here returns from this helper only; the calling test goes on but is marked failed.
    for (int i = 0; i < 300; ++i)
        QVERIFY(journal.record({i}, DeliveryState::Sent, 1, QStringLiteral("250 OK"), {i + 1}));
}

void damage(const QString &kind)
{
    // ReadWrite leaves the file's length alone and starts at position 0, so the writes below only
    // overwrite bytes in place.
    QFile file(DeliveryJournal::defaultPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (kind == QLatin1String("pages")) {
        // Overwrites two 1024-byte blocks with a fixed byte, at two fifths and three quarters of
        // the file. For example, a 100 KiB file has 100 pages, and the writes land at offsets
        // 40960 and 76800, leaving the start readable.
        const qint64 pages = file.size() / 1024;
        for (qint64 page : {pages * 2 / 5, pages * 3 / 4}) {
            QVERIFY(file.seek(page * 1024));
            file.write(QByteArray(1024, '\xA5'));
        }
    } else {
        // Any other kind overwrites the first 512 bytes with random noise. Nothing in the journal
        // can then be read, and each run of the test damages it differently.
        QByteArray noise(512, 0);
        for (char &c : noise)
            c = char(QRandomGenerator::global()->generate());
        file.write(noise);
    }
}

// The damaged journals set aside (without their logs).
QStringList setAside()
{
    // Name order gives a stable first entry for the tests, which expect exactly one set-aside
    // file.
    QStringList journals = QDir(platform::ProgramFolder())
                               .entryList({QStringLiteral("versand.journal.beschädigt-*")}, QDir::Files, QDir::Name);
    // A set-aside journal may have a companion ending in "-wal"; dropping these counts each
    // journal once.
    journals.removeIf([](const QString &name) { return name.endsWith(QLatin1String("-wal")); });
    return journals;
}

// The program started again: the resume box is answered with "continue".
int childResume(qint64 origin)
{
    // Without an origin argument, `argument.toLongLong()` in main gives 0 and the real clock stays
    // in use. This is how killedAndResumed starts it.
    if (origin > 0)
        useFastClock(origin);
    MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
    frmMain window;
    window.show();
    RunJournalCommands::OfferResume(window);
    // Exit code 0 only when exactly one box appeared and it was the resume offer. A
    // damaged-journal box or a second box gives 3, which the parent's exitCode check catches.
    return boxes.count() == 1 && boxes.last().title == QLatin1String("Versand fortsetzen") ? 0 : 3;
}

} // namespace

class tst_run_crash : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each run starts from the program's defaults: what an earlier run kept (its limits
        // among them) must not carry over.
        windowtest::clearStore();
        // Journals set aside by an earlier test would otherwise be counted by the setAside()
        // checks below.
        DeliveryJournal().discard();
        for (const QString &name : setAside()) {
            QFile::remove(QDir(platform::ProgramFolder()).filePath(name));
            // Its "-wal" companion is removed explicitly, because setAside() leaves such files out
            // of its list.
            QFile::remove(QDir(platform::ProgramFolder()).filePath(name + "-wal"));
        }
    }

    void damagedJournalAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("damaged pages") << "pages";
        QTest::addRow("random bytes at start") << "start";
    }
    void damagedJournalAtStart()
    {
        QFETCH(QString, kind);
        leaveHalfRun();
        damage(kind);
        // Taken before the window starts, so the later comparison proves that the set-aside file
        // is the damaged journal byte for byte.
        const QByteArray damaged = contentsOf(DeliveryJournal::defaultPath());
        QTemporaryDir folder;
        FileChooserRecorder chooser;
        // Answers the save dialog that follows a Yes to saving the open and unknown recipients.
        chooser.queuePath(folder.filePath("offen.adr"));
        MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
        frmMain window;
        window.show();
        RunJournalCommands::OfferResume(window);

        QCOMPARE(boxes.count(), 1);
        const platform::BoxRequest box = boxes.last();
        QCOMPARE(box.title, QStringLiteral("Versand fortsetzen"));
        QVERIFY2(
            box.text.startsWith("Das Versandjournal des letzten Versands ist beschädigt und kann nicht vollständig "
                                "gelesen werden: "),
            qPrintable(box.text));
        // Kept as it was, under a name the message gives.
        QCOMPARE(setAside().size(), 1);
        QVERIFY2(box.text.contains(setAside().first()), qPrintable(box.text));
        QCOMPARE(contentsOf(QDir(platform::ProgramFolder()).filePath(setAside().first())), damaged);
        // Nothing is left at the default path, so a later start offers no resume.
        QVERIFY(!DeliveryJournal().exists());
        if (kind == QLatin1String("start")) {
            QVERIFY2(box.text.contains("Aus dem Journal ließ sich nichts lesen"), qPrintable(box.text));
            // With nothing readable there is nothing to save: the box only has OK, and no file
            // dialog opens.
            QCOMPARE(box.buttons, platform::BoxButtons::Ok);
            QCOMPARE(chooser.count(), 0);
            return;
        }
        // What could be read, and the open and unknown ones to keep for a run of their own.
        const QRegularExpressionMatch read =
            QRegularExpression("Gelesen werden konnte: (\\d+) Empfänger haben die Mail erhalten, 0 wurden "
                               "abgewiesen, (\\d+) haben sie noch nicht erhalten\\. Bei den übrigen (\\d+) von 600 "
                               "Empfängern ist unbekannt")
                .match(box.text);
        QVERIFY2(read.hasMatch(), qPrintable(box.text));
        // The overwritten pages lose some of the 300 entries recorded as sent, so fewer are read
        // and some recipients become unknown.
        QVERIFY(read.captured(1).toInt() < 300);
        QVERIFY(read.captured(3).toInt() > 0);
        const QRegularExpressionMatch offer =
            QRegularExpression("Sollen die (\\d+) offenen und unbekannten Empfänger").match(box.text);
        QVERIFY2(offer.hasMatch(), qPrintable(box.text));
        QCOMPARE(chooser.count(), 1);
        const QList<QByteArray> saved = contentsOf(folder.filePath("offen.adr")).split('\n');
        // The saved file ends each line with '\n', so split() yields one empty trailing element.
        // For example, "a\nb\n" splits into three parts, which means two addresses.
        QCOMPARE(int(saved.size()) - 1, offer.captured(1).toInt());
    }

    void newRunKeepsADamagedJournal()
    {
        RunServer server;
        if (!server.start())
            QFAIL(qPrintable(server.error()));
        leaveHalfRun();
        damage("start");
        const QByteArray damaged = contentsOf(DeliveryJournal::defaultPath());
        // Without a queued answer the recorder decides how the damage box is answered; the test
        // only checks that the box came and that nothing was sent.
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        fill(window, server.port, {"neu@example.de"});
        window.findChild<QPushButton *>("cmdSend")->click();
        // The first press only reports the damage and sets the journal aside; it sends nothing.
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains("beschädigt"), qPrintable(boxes.last().text));
        QVERIFY(server.delivered().isEmpty());
        QCOMPARE(setAside().size(), 1);
        QCOMPARE(contentsOf(QDir(platform::ProgramFolder()).filePath(setAside().first())), damaged);
        // Told and kept: the next press sends.
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(server.delivered(), QStringList{"neu@example.de"});
        // Still one file: the new run's own journal lives at the default path and does not match
        // the set-aside pattern.
        QCOMPARE(setAside().size(), 1);
    }

    void secondBrevantoIsTurnedAway()
    {
        RunServer server;
        if (!server.start())
            QFAIL(qPrintable(server.error()));
        leaveHalfRun();
        QProcess holder;
        // Starts this same test binary in child mode, so a second process holds the journal.
        holder.start(QCoreApplication::applicationFilePath(), {"--child-hold"});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("HELD"));
        const QByteArray before = contentsOf(DeliveryJournal::defaultPath());
        // The refusal names the holder's process id, so the text can only be built once the child
        // is running.
        const QString inUse = QStringLiteral("Brevanto versendet bereits mit diesem Journal (Prozess %1). Bitte warten "
                                             "Sie, bis dieser Versand beendet ist.")
                                  .arg(holder.processId());

        // Each box is answered No, so even if a box offered to go on, nothing would start.
        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        frmMain window;
        window.show();
        RunJournalCommands::OfferResume(window);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, inUse);
        fill(window, server.port, {"neu@example.de"});
        window.findChild<QPushButton *>("cmdSend")->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, inUse);
        QVERIFY(server.delivered().isEmpty());
        // The journal must be left byte for byte unchanged, and not set aside either, because a
        // journal in use is not damaged.
        QCOMPARE(contentsOf(DeliveryJournal::defaultPath()), before);
        QVERIFY(setAside().isEmpty());

        // Once the other has ended, the interrupted run is offered again.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        // Exit code 0 confirms the child did hold the journal and left its loop because its input
        // ended.
        QCOMPARE(holder.exitCode(), 0);
        RunJournalCommands::OfferResume(window);
        QCOMPARE(boxes.count(), 3);
        // The journal is free again, so the usual resume text for the half run appears, with 300
        // of 600.
        QVERIFY2(boxes.last().text.startsWith("Der letzte Versand wurde nach 300 von 600 Empfängern unterbrochen."),
                 qPrintable(boxes.last().text));
    }

    // Killed in the middle of a run at five a minute, and started again at once: what went
    // out before the kill still counts, so no minute holds more than five, on one connection
    // or on several together.
    void killedWithinALimitAndResumed_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addRow("one connection") << 1;
        QTest::addRow("three connections") << 3;
    }
    void killedWithinALimitAndResumed()
    {
        QFETCH(int, connections);
        // One fast minute is 60000 / 30 = 2000 real milliseconds. The server is told a window of
        // that length holding 5 mails, and it reports any "overshoot" event.
        const qint64 realWindowMs = qint64(60000 / kClockSpeed);
        RunServer server;
        if (!server.start({"--window", QStringLiteral("%1:5").arg(realWindowMs)}))
            QFAIL(qPrintable(server.error()));
        // Sent to both children as text, so the killed run and its resume share one clock
        // timeline.
        const QString origin = QString::number(QDateTime::currentMSecsSinceEpoch());
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {"--child-run-limited", QString::number(server.port), origin, QString::number(connections)});
        QVERIFY(run.waitForStarted());
        // Seven or more means the first fast minute's five are done and the second minute has
        // started, so the kill comes with that minute's quota partly used.
        QTRY_VERIFY_WITH_TIMEOUT(server.delivered().size() >= 7, 60000);
        run.kill();
        QVERIFY(run.waitForFinished());
        // Fifteen deliveries would mean the run had finished before the kill, and nothing would be
        // left to resume.
        QVERIFY2(server.delivered().size() < 15, "the run ended before it could be killed");

        QProcess resume;
        resume.setProcessChannelMode(QProcess::ForwardedChannels);
        resume.start(QCoreApplication::applicationFilePath(), {"--child-resume", origin});
        QVERIFY(resume.waitForFinished(120000));
        QCOMPARE(resume.exitCode(), 0);
        QCOMPARE(server.events("overshoot"), QStringList());
        QStringList delivered = server.delivered();
        // A mail in flight at the kill may reach the server twice; 15 distinct addresses show
        // every recipient got the mail.
        delivered.removeDuplicates();
        QCOMPARE(delivered.size(), 15);
        // The connections were open together.
        QVERIFY(server.events("open").contains(QString::number(connections)));
    }

    void killedAndResumed()
    {
        RunServer server;
        // Each mail's data is slowed by 10 ms, so the run is still sending when a third of it has
        // arrived.
        if (!server.start({"--data-delay-ms", "10"}))
            QFAIL(qPrintable(server.error()));
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), {"--child-run", QString::number(server.port)});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.delivered().size() >= kRecipients / 3, 60000);
        run.kill(); // SIGKILL: no chance to write anything more
        QVERIFY(run.waitForFinished());
        // CrashExit confirms that the child was killed rather than finishing on its own.
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        const int beforeResume = int(server.delivered().size());
        QVERIFY2(beforeResume < kRecipients, "the run ended before it could be killed");

        QProcess resume;
        resume.setProcessChannelMode(QProcess::ForwardedChannels);
        resume.start(QCoreApplication::applicationFilePath(), {"--child-resume"});
        QVERIFY(resume.waitForFinished(120000));
        QCOMPARE(resume.exitStatus(), QProcess::NormalExit);
        QCOMPARE(resume.exitCode(), 0);

        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        // After the resume, the journal must record a finished run in which every entry is Sent.
        QVERIFY(journal.isFinished());
        QStringList interrupted;
        for (const DeliveryJournal::Entry &entry : journal.read().entries) {
            QCOMPARE(entry.state, DeliveryState::Sent);
            if (entry.interrupted)
                interrupted << entry.address;
        }
        // Only the mail the kill interrupted may be marked, and there is at most one of them.
        QVERIFY(interrupted.size() <= 1);
        qInfo("killed after %d mails; in flight then: %s", beforeResume, qPrintable(interrupted.join(',')));
        QMap<QString, int> times;
        for (const QString &address : server.delivered())
            ++times[address];
        for (const QString &address : recipients()) {
            // Only the interrupted address may have been received twice; every other address must
            // arrive exactly once. A missing address has a count of 0, which fails both choices.
            const int expected = interrupted.contains(address) ? 2 : 1;
            QVERIFY2(times.value(address) == 1 || times.value(address) == expected,
                     qPrintable(QStringLiteral("%1 received %2 times").arg(address).arg(times.value(address))));
        }
        // The loop above shows that each recipient arrived; this equality shows that no other
        // address did.
        QCOMPARE(times.size(), kRecipients);
    }
};

int main(int argc, char *argv[])
{
    // The parent runs the tests; a first argument starting with "--child-" turns the same binary
    // into one of the child programs it starts.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.startsWith(QLatin1String("--child-"))) {
        // The children share the test's settings and data folder (its environment).
        QApplication app(argc, argv);
        if (mode == QLatin1String("--child-hold"))
            return childHold();
        // A missing second argument becomes an empty string, so the port or origin reads as 0.
        const QString argument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (mode == QLatin1String("--child-run-limited"))
            return childRunLimited(argument.toInt(), QString::fromLocal8Bit(argv[3]).toLongLong(),
                                   QString::fromLocal8Bit(argv[4]).toInt());
        // "--child-run" starts a fresh run; any other child mode resumes.
        return mode == QLatin1String("--child-run") ? childRun(argument.toInt()) : childResume(argument.toLongLong());
    }
    TestEnvironment environment;
    QApplication app(argc, argv);
    tst_run_crash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_run_crash.moc"
