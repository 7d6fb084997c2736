// A mailing run of 10,000 recipients driven through the real main window (offscreen)
// against smtp-sink, beside the same mails sent by a bare session in the same run: what
// the window costs, how long its event loop was kept waiting, and the peak memory.
#include "BenchFile.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "mailing/MailingRun.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRecipients = 10000;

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
double sessionSeconds(quint16 port)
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
    if (!session.Connect())
        return -1;
    for (int i = 0; i < kRecipients; ++i) {
        session.setRecipient(recipient(i));
        session.setRecipientDisplayName(recipient(i));
        session.Send();
    }
    session.Disconnect();
    return successes == kRecipients ? timer.nsecsElapsed() / 1e9 : -1;
}

struct WindowRun {
    double seconds = -1;
    qint64 longestGapMs = 0;
};

WindowRun windowRun(quint16 port)
{
    frmMain window;
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("txtSubject"))->setText(QStringLiteral("Rundbrief"));
    window.findChild<QPlainTextEdit *>(QStringLiteral("txtMsg"))->setPlainText(messageText());
    window.findChild<QLineEdit *>(QStringLiteral("txtFromName"))->setText(QStringLiteral("Versand"));
    window.findChild<QLineEdit *>(QStringLiteral("txtFrom"))->setText(QStringLiteral("absender@example.com"));
    window.findChild<QLineEdit *>(QStringLiteral("txtServer"))->setText(QStringLiteral("127.0.0.1:%1").arg(port));
    QStringList recipients;
    for (int i = 0; i < kRecipients; ++i)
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
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = qMax(longestGap, sinceLastTick.restart()); });

    QElapsedTimer timer;
    timer.start();
    sinceLastTick.start();
    ticker.start();
    window.findChild<QPushButton *>(QStringLiteral("cmdSend"))->click();
    ticker.stop();
    WindowRun result;
    result.longestGapMs = qMax(longestGap, sinceLastTick.elapsed());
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
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp-sink (package postfix) could not be started\n");
        return 2;
    }
    // Each side runs twice, alternating, and keeps its faster run: the machine is shared.
    double session = -1;
    WindowRun window;
    for (int round = 0; round < 2; ++round) {
        const double bare = sessionSeconds(sink.port);
        const WindowRun run = windowRun(sink.port);
        if (bare < 0 || run.seconds < 0) {
            session = -1;
            break;
        }
        session = session < 0 ? bare : qMin(session, bare);
        if (window.seconds < 0 || run.seconds < window.seconds)
            window.seconds = run.seconds;
        window.longestGapMs = qMax(window.longestGapMs, run.longestGapMs);
    }
    if (session < 0 || window.seconds < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double ratio = session / window.seconds;
    std::printf("%d recipients, one mail each, to smtp-sink: main window %.0f mails/s, bare session %.0f mails/s, "
                "ratio %.2f (target >= 0.8)\n",
                kRecipients, kRecipients / window.seconds, kRecipients / session, ratio);
    std::printf("longest gap between two firings of a 50 ms timer during the window's run: %lld ms "
                "(target < 100 ms); peak memory %.1f MB\n",
                static_cast<long long>(window.longestGapMs), bench::peakMemoryMB());
    return ratio >= 0.8 && window.longestGapMs < 100 ? 0 : 1;
}
