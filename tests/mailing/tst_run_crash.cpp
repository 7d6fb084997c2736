// A real run of the program killed with SIGKILL partway and then resumed: the server must
// see every recipient once, except at most the one the journal marks as in flight.
#include "MessageBoxRecorder.h"
#include "RunServer.h"
#include "TestEnvironment.h"
#include "mailing/MailingRun.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/frmMain.h"
#include "run/DeliveryJournal.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kRecipients = 300;

QStringList recipients()
{
    QStringList list;
    for (int i = 0; i < kRecipients; ++i)
        list << QStringLiteral("r%1@example.de").arg(i);
    return list;
}

// The program as a user runs it: fill the window and press the send button.
int childRun(int port)
{
    frmMain window;
    window.show();
    window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
    window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
    window.findChild<QLineEdit *>("txtFromName")->setText("Versand");
    window.findChild<QLineEdit *>("txtFrom")->setText("absender@example.de");
    window.findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    window.findChild<QListWidget *>("lstEmpfaenger")->addItems(recipients());
    window.findChild<QPushButton *>("cmdSend")->click();
    return 0;
}

// The program started again: the resume box is answered with "continue".
int childResume()
{
    MessageBoxRecorder boxes(platform::BoxAnswer::Yes);
    frmMain window;
    window.show();
    RunJournalCommands::OfferResume(window);
    return boxes.count() == 1 && boxes.last().title == QLatin1String("Versand fortsetzen") ? 0 : 3;
}

} // namespace

class tst_run_crash : public QObject {
    Q_OBJECT
private slots:
    void killedAndResumed()
    {
        RunServer server;
        if (!server.start({"--data-delay-ms", "10"}))
            QFAIL(qPrintable(server.error()));
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QCoreApplication::applicationFilePath(), {"--child-run", QString::number(server.port)});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.delivered().size() >= kRecipients / 3, 60000);
        run.kill(); // SIGKILL: no chance to write anything more
        QVERIFY(run.waitForFinished());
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
        QVERIFY(journal.isFinished());
        QStringList interrupted;
        for (const DeliveryJournal::Entry &entry : journal.read().entries) {
            QCOMPARE(entry.state, DeliveryState::Sent);
            if (entry.interrupted)
                interrupted << entry.address;
        }
        QVERIFY(interrupted.size() <= 1);
        qInfo("killed after %d mails; in flight then: %s", beforeResume, qPrintable(interrupted.join(',')));
        QMap<QString, int> times;
        for (const QString &address : server.delivered())
            ++times[address];
        for (const QString &address : recipients()) {
            const int expected = interrupted.contains(address) ? 2 : 1;
            QVERIFY2(times.value(address) == 1 || times.value(address) == expected,
                     qPrintable(QStringLiteral("%1 received %2 times").arg(address).arg(times.value(address))));
        }
        QCOMPARE(times.size(), kRecipients);
    }
};

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.startsWith(QLatin1String("--child-"))) {
        // The children share the test's settings and data folder (its environment).
        QApplication app(argc, argv);
        return mode == QLatin1String("--child-run") ? childRun(QString::fromLocal8Bit(argv[2]).toInt()) : childResume();
    }
    TestEnvironment environment;
    QApplication app(argc, argv);
    tst_run_crash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_run_crash.moc"
