// A run on four connections against Postfix relaying at its default concurrency, both over a
// link with 10 ms round trips: smtp-sink behind a relay that holds every chunk for 5 ms in each
// direction. Postfix is set up here, on loopback, as a relay to that link; its queue is filled
// while delivery is held back, and its time runs from the release to the last mail delivered.
// Both sides take turns at going first, round by round. Skips with a message without Postfix.
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Each side sends this many mails per round, and the rates below divide it by seconds: 1000 mails
// in 4 s give 250 mails/s.
constexpr int kMails = 1000;
constexpr int kConnections = 4;
constexpr int kDelayMs = 5;

// The 58-character line (56 plus CRLF) is appended until the text reaches 1800 characters, which
// takes 32 lines or 1856 characters, the same body fillPostfix sends with line * 32.
QString messageText()
{
    QString text;
    while (text.size() < 1800)
        text += QStringLiteral("Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n");
    return text;
}

// The round number keeps recipients distinct across runs; main passes 2 * round + turn, so round
// 1, turn 0 yields empfaenger2-0 through empfaenger2-999.
QStringList recipients(int round)
{
    QStringList list;
    for (int i = 0; i < kMails; ++i)
        list << QStringLiteral("empfaenger%1-%2@example.com").arg(round).arg(i);
    return list;
}

// Listening on port 0 lets the system choose a free loopback port, which is read back before the
// probe is destroyed; 0 when listen fails.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// Runs a command to its end; false (said on stderr) when it fails.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merged channels let the failure message below carry both stdout and stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Success needs all three: finishing within 60 s, a normal exit and exit code 0, so a timeout
    // also counts as failure.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAll().constData());
    return false;
}

// A Postfix of its own in a temporary folder: takes mail on a loopback port and relays all of it
// to `relayPort`, at Postfix's default concurrency. Needs root (sudo without a password).
class PostfixRelay {
public:
    bool start(quint16 relayPort)
    {
        // Only this case sets m_missing, so main can tell "not installed" (exit 0) from other
        // setup failures (exit 2).
        if (!QFile::exists(QStringLiteral("/usr/sbin/postfix"))) {
            m_missing = true;
            return false;
        }
        // Postfix's smtpd listens here; fillPostfix and waitForGreeting connect to it, while
        // relayPort is where Postfix delivers.
        port = freePort();
        const QString dir = m_dir.path();
        // Postfix's own users work in it.
        QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
        QFile main(dir + QStringLiteral("/main.cf"));
        if (!main.open(QIODevice::WriteOnly))
            return false;
        // Queue, data and log live in the temporary folder, everything is relayed to relayPort,
        // and defer_transports = smtp keeps submitted mail queued until releaseAndWait lifts it;
        // delivered() counts lines in this maillog.
        main.write(QStringLiteral("compatibility_level = 3.6\n"
                                  "queue_directory = %1/queue\n"
                                  "data_directory = %1/data\n"
                                  "mail_owner = postfix\n"
                                  "setgid_group = postdrop\n"
                                  "inet_interfaces = 127.0.0.1\n"
                                  "inet_protocols = ipv4\n"
                                  "myhostname = bench.test\n"
                                  "mydestination =\n"
                                  "mynetworks = 127.0.0.0/8\n"
                                  "relayhost = [127.0.0.1]:%2\n"
                                  "smtpd_relay_restrictions = permit_mynetworks, reject\n"
                                  "maillog_file = %1/maillog\n"
                                  "maillog_file_prefixes = %1\n"
                                  "alias_maps =\n"
                                  "alias_database =\n"
                                  "smtp_tls_security_level = none\n"
                                  "defer_transports = smtp\n")
                       .arg(dir)
                       .arg(relayPort)
                       .toUtf8());
        main.close();
        // The system's services, without chroot, and smtpd on a port of its own.
        QFile systemMaster(QStringLiteral("/etc/postfix/master.cf"));
        QFile master(dir + QStringLiteral("/master.cf"));
        if (!systemMaster.open(QIODevice::ReadOnly) || !master.open(QIODevice::WriteOnly))
            return false;
        for (const QByteArray &line : systemMaster.readAll().split('\n')) {
            QList<QByteArray> fields = line.simplified().split(' ');
            if (line.isEmpty() || line.startsWith('#') || line.startsWith(' ') || line.startsWith('\t') ||
                fields.size() < 8) {
                master.write(line + '\n');
                continue;
            }
            if (fields[0] == "smtp" && fields[1] == "inet")
                fields[0] = QStringLiteral("127.0.0.1:%1").arg(port).toLatin1();
            fields[4] = "n";
            master.write(fields.join(' ') + '\n');
        }
        master.close();
        QDir(dir).mkpath(QStringLiteral("queue"));
        QDir(dir).mkpath(QStringLiteral("data"));
        // The && chain stops at the first failure: the data folder goes to the postfix user,
        // Postfix starts, then the 220 greeting is awaited.
        return asRoot({QStringLiteral("chown"), QStringLiteral("postfix"), dir + QStringLiteral("/data")}) &&
               postfix({QStringLiteral("start")}) && waitForGreeting();
    }
    // Only a Postfix that this object started is stopped; members are destroyed after this body,
    // so the configuration folder still exists for the stop.
    ~PostfixRelay()
    {
        if (m_started)
            postfix({QStringLiteral("stop")});
    }
    bool missing() const { return m_missing; }

    // Lets the queue go out and waits until `count` more mails have been delivered; seconds
    // from the release, or -1.
    double releaseAndWait(int count)
    {
        // The log grows across rounds, so only deliveries beyond this baseline count for this
        // call.
        const int before = delivered();
        QElapsedTimer timer;
        timer.start();
        // The timer already runs, so clearing the deferral, reloading and flushing the queue with
        // postqueue -f are part of the measured time.
        if (!setDefer(QString()) || !asRoot({QStringLiteral("/usr/sbin/postqueue"), QStringLiteral("-c"), m_dir.path(),
                                             QStringLiteral("-f")}))
            return -1;
        while (delivered() < before + count) {
            // Polls every 20 ms and gives up after 600000 ms, ten minutes.
            if (timer.elapsed() > 600000)
                return -1;
            QThread::msleep(20);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The deferral is set again so the next fillPostfix only queues; if that fails the
        // measured time is discarded as -1.
        return setDefer(QStringLiteral("smtp")) ? seconds : -1;
    }

    quint16 port = 0;

private:
    bool asRoot(const QStringList &command)
    {
        // Runs the command directly as root; otherwise sudo -n fails instead of asking for a
        // password.
        return geteuid() == 0 ? run(command.first(), command.mid(1))
                              : run(QStringLiteral("sudo"), QStringList{"-n", "--"} + command);
    }
    bool postfix(const QStringList &arguments)
    {
        const bool done = asRoot(QStringList{"/usr/sbin/postfix", "-c", m_dir.path()} + arguments);
        // Once a start succeeds, m_started stays true whatever later calls return.
        m_started = m_started || (done && arguments.first() == QLatin1String("start"));
        return done;
    }
    bool setDefer(const QString &transports)
    {
        return asRoot({QStringLiteral("/usr/sbin/postconf"), QStringLiteral("-c"), m_dir.path(), QStringLiteral("-e"),
                       QStringLiteral("defer_transports=") + transports}) &&
               postfix({QStringLiteral("reload")});
    }
    bool waitForGreeting()
    {
        // 100 tries of up to 200 ms waiting plus 100 ms sleep give roughly 30 s; only a reply
        // beginning with 220 counts as a greeting.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForReadyRead(200) && socket.readAll().startsWith("220"))
                return true;
            QThread::msleep(100);
        }
        std::fprintf(stderr, "Postfix did not greet on port %d\n", port);
        return false;
    }
    int delivered()
    {
        QFile log(m_dir.path() + QStringLiteral("/maillog"));
        // Counts every ", status=sent " in the whole log; a missing or unreadable log yields 0.
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(", status=sent ")) : 0;
    }

    QTemporaryDir m_dir;
    bool m_started = false;
    bool m_missing = false;
};

// Fills Postfix's queue directly (no delay) with the same mails.
bool fillPostfix(quint16 port, const QStringList &addresses)
{
    // Each recipient is sent as its own message over one SMTP connection to Postfix's port; with
    // delivery deferred this fills the queue without anything going out.
    const QString script = QStringLiteral(R"(
import smtplib, sys
port, rcpts = int(sys.argv[1]), sys.argv[2:]
line = "Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n"
body = ("From: absender@example.com\r\nSubject: Rundbrief\r\n\r\n" + line * 32).encode()
s = smtplib.SMTP("127.0.0.1", port)
for rcpt in rcpts:
    s.sendmail("absender@example.com", [rcpt], body)
s.quit()
)");
    return run(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script, QString::number(port)} + addresses);
}

// Seconds for a run to `addresses` on `connections` connections, or -1.
double ownRun(quint16 port, const QStringList &addresses, int connections)
{
    RunDescription description;
    description.recipients = addresses;
    description.subject = QStringLiteral("Rundbrief");
    description.message = messageText();
    description.from = QStringLiteral("absender@example.com");
    description.smtpHost = QStringLiteral("127.0.0.1");
    description.smtpPort = port;
    description.limits.connections = connections;
    QTemporaryDir folder;
    // A fresh temporary folder per call means no journal state carries over between rounds.
    DeliveryJournal journal(folder.filePath(QStringLiteral("journal.db")));
    clsSendMail session;
    RunEngine engine(&session);
    QElapsedTimer timer;
    // The time covers engine.start until its report is returned.
    timer.start();
    const RunEngine::Report report = engine.start(description, journal);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Even one unsent mail marks the whole run as failed with -1.
    if (report.sent != addresses.size()) {
        std::fprintf(stderr, "the run sent %d of %lld mails\n", report.sent, static_cast<long long>(addresses.size()));
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp-sink (package postfix) could not be started\n");
        return 2;
    }
    QProcess relay;
    // The script gets the sink's port and the delay per direction; its first output line is the
    // port it listens on.
    relay.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(BREVANTO_BENCH_DIR "/latency_relay.py"),
                                                     QString::number(sink.port), QString::number(kDelayMs)});
    // Waits up to 10 s for that first line; on failure the relay's stderr is shown.
    if (!relay.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the latency relay did not start: %s\n", relay.readAllStandardError().constData());
        return 2;
    }
    // toUInt yields 0 when the line is not a number.
    const auto port = quint16(relay.readLine().trimmed().toUInt());
    PostfixRelay postfix;
    // Postfix relays to the same latency relay port that ownRun uses, so both sides cross the same
    // delayed link.
    if (!postfix.start(port)) {
        if (postfix.missing()) {
            std::printf("skipped: Postfix is not installed (package postfix)\n");
            return 0;
        }
        std::fprintf(stderr, "Postfix could not be set up as a relay\n");
        return 2;
    }

    constexpr int kRounds = 3;
    bench::PairedRatios ratios;
    QList<double> ownRates, postfixRates;
    for (int round = 0; round < kRounds; ++round) {
        double own = -1, peer = -1;
        for (int turn = 0; turn < 2; ++turn) {
            const QStringList addresses = recipients(2 * round + turn);
            // Round 0 runs own first and Postfix second, round 1 the reverse, and so on; each turn
            // uses fresh recipients.
            if ((round + turn) % 2 == 0)
                own = ownRun(port, addresses, kConnections);
            else if (fillPostfix(postfix.port, addresses))
                peer = postfix.releaseAndWait(kMails);
        }
        // A failed side on either turn ends the program with 1 before anything is printed.
        if (own <= 0 || peer <= 0)
            return 1;
        // peer / own compares times, so above 1 means this side was faster: Postfix 8 s against 4
        // s gives 2.0, with rates of 125 and 250 mails/s.
        ratios.add(peer / own);
        ownRates << kMails / own;
        postfixRates << kMails / peer;
    }
    std::printf("%d single mails through a relay with 5 ms each way: Brevanto on %d connections %.1f mails/s, "
                "Postfix at its default concurrency %.1f mails/s (medians), ",
                kMails, kConnections, bench::median(ownRates), bench::median(postfixRates));
    ratios.print("ratio");
    std::printf(" (target >= 1.0)\n");
    // The relay's input is closed, then it gets 5 s to exit before it is killed.
    relay.closeWriteChannel();
    if (!relay.waitForFinished(5000))
        relay.kill();
    // The exit code is 0 only when the median ratio is at least 1.0.
    return ratios.median() >= 1.0 ? 0 : 1;
}
