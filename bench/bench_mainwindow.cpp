// A mailing run of 10,000 recipients driven through the real main window (offscreen)
// against smtp-sink, beside the same mails sent by a bare session in the same run: what
// the window costs, how long its event loop was kept waiting, and the peak memory.
#include "BenchFile.h"
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "mailing/MailingRun.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// The recipients of each run: 10,000, or fewer for a profiler (first argument).
int recipientCount = 10000;

struct Timing {
    double seconds = -1;
    double cpuSeconds = 0;
};

QString messageText()
{
    QString text;
    while (text.size() < 1800)
        text += QStringLiteral("Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n");
    return text;
}

QString recipient(int i)
{
    return QStringLiteral("empfaenger%1@example.com").arg(i);
}

// The bare session: one connection, one Send per recipient, as the run does it.
// Each side stays a function of its own, for a profiler's --toggle-collect.
[[gnu::noinline]] Timing sessionRun(quint16 port)
{
    clsSendMail session;
    session.setSMTPHostValidation(3);
    session.setSMTPHost(QStringLiteral("127.0.0.1"));
    session.setSMTPPort(port);
    session.setFrom(QStringLiteral("absender@example.com"));
    session.setFromDisplayName(QStringLiteral("Versand"));
    session.setSubject(QStringLiteral("Rundbrief"));
    session.setMessage(messageText());
    int successes = 0;
    QObject::connect(&session, &clsSendMail::SendSuccesful, [&] { ++successes; });
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = bench::threadCpuSeconds();
    if (!session.Connect())
        return {};
    for (int i = 0; i < recipientCount; ++i) {
        session.setRecipient(recipient(i));
        session.setRecipientDisplayName(recipient(i));
        session.Send();
    }
    session.Disconnect();
    if (successes != recipientCount)
        return {};
    return {timer.nsecsElapsed() / 1e9, bench::threadCpuSeconds() - cpuStart};
}

struct WindowRun : Timing {
    qint64 longestGapMs = 0;
    qint64 longestGapEndMs = 0; // since the click: where in the run the window waited longest
};

[[gnu::noinline]] WindowRun windowRun(quint16 port)
{
    frmMain window;
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("txtSubject"))->setText(QStringLiteral("Rundbrief"));
    window.findChild<QPlainTextEdit *>(QStringLiteral("txtMsg"))->setPlainText(messageText());
    window.findChild<QLineEdit *>(QStringLiteral("txtFromName"))->setText(QStringLiteral("Versand"));
    window.findChild<QLineEdit *>(QStringLiteral("txtFrom"))->setText(QStringLiteral("absender@example.com"));
    window.findChild<QLineEdit *>(QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    QStringList recipients;
    for (int i = 0; i < recipientCount; ++i)
        recipients << recipient(i);
    window.findChild<QListWidget *>(QStringLiteral("lstEmpfaenger"))->addItems(recipients);
    // The user clicks on a window already on the screen: its first layout and painting are
    // not part of the run.
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    QCoreApplication::processEvents();

    int boxes = 0;
    platform::setMessageBoxHandler([&](const platform::BoxRequest &box) {
        if (boxes++ == 0)
            std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return platform::BoxAnswer::Ok;
    });
    // A timer the window's event loop must keep firing while the run goes on.
    QElapsedTimer sinceLastTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(50);
    qint64 longestGapEnd = 0;
    QElapsedTimer sinceClick;
    const auto noteGap = [&] {
        const qint64 gap = sinceLastTick.restart();
        if (gap > longestGap) {
            longestGap = gap;
            longestGapEnd = sinceClick.elapsed();
        }
    };
    QObject::connect(&ticker, &QTimer::timeout, noteGap);

    QElapsedTimer timer;
    timer.start();
    const double cpuStart = bench::threadCpuSeconds();
    sinceLastTick.start();
    sinceClick.start();
    ticker.start();
    window.findChild<QCheckBox *>(QStringLiteral("chkRueckfrage"))->setChecked(false);
    window.findChild<QPushButton *>(QStringLiteral("cmdSend"))->click();
    ticker.stop();
    noteGap(); // the stretch from the last firing to the end of the run counts too
    WindowRun result;
    result.cpuSeconds = bench::threadCpuSeconds() - cpuStart;
    result.longestGapMs = longestGap;
    result.longestGapEndMs = longestGapEnd;
    if (boxes == 0 && window.findChild<QListWidget *>(QStringLiteral("lstStatus"))->count() > 0)
        result.seconds = timer.nsecsElapsed() / 1e9;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1)
        recipientCount = qMax(2, QString::fromLocal8Bit(argv[1]).toInt());
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp-sink (package postfix) could not be started\n");
        return 2;
    }
    // Both sides run in the same rounds, taking turns at going first; each round gives one
    // ratio. The longest gap is the longest of all rounds: the window must never freeze.
    constexpr int kRounds = 3;
    bench::PairedRatios rates;
    QList<double> windowRates, sessionRates, windowCpu, sessionCpu;
    WindowRun longest;
    for (int round = 0; round < kRounds; ++round) {
        Timing bare;
        WindowRun run;
        if (round % 2 == 0) {
            bare = sessionRun(sink.port);
            run = windowRun(sink.port);
        } else {
            run = windowRun(sink.port);
            bare = sessionRun(sink.port);
        }
        if (bare.seconds < 0 || run.seconds < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        rates.add(bare.seconds / run.seconds);
        windowRates << recipientCount / run.seconds;
        sessionRates << recipientCount / bare.seconds;
        windowCpu << run.cpuSeconds / recipientCount * 1e6;
        sessionCpu << bare.cpuSeconds / recipientCount * 1e6;
        if (run.longestGapMs > longest.longestGapMs)
            longest = run;
    }
    std::printf("%d recipients, one mail each, to smtp-sink: main window %.0f mails/s, bare session %.0f mails/s "
                "(medians), ",
                recipientCount, bench::median(windowRates), bench::median(sessionRates));
    rates.print("window over session");
    std::printf(" (target >= 0.8)\n");
    std::printf("client CPU per mail, medians: main window %.1f us, bare session %.1f us\n", bench::median(windowCpu),
                bench::median(sessionCpu));
    std::printf("longest gap between two firings of a 50 ms timer during the window's runs: %lld ms, ending %lld ms "
                "after the click of a run of %.0f ms (target < 100 ms); peak memory %.1f MB\n",
                static_cast<long long>(longest.longestGapMs), static_cast<long long>(longest.longestGapEndMs),
                longest.seconds * 1000, bench::peakMemoryMB());
    return rates.median() >= 0.8 && longest.longestGapMs < 100 ? 0 : 1;
}
