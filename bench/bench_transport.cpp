// Mails per second over one connection to Postfix's smtp-sink, against Python's smtplib doing
// the same in the same run; then 100 mails with a 1 MB attachment: MB/s and peak memory.
// Beside them, the system's share of two loopback round trips per mail, taken by a bare client
// on raw sockets that composes nothing: the floor under any client's CPU per mail.
#include "BenchFile.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A smaller count as the first argument makes the run short enough for a profiler; a second
// one sets the number of attachment mails (0 profiles the small mails alone).
int kMails = 10000;
int kAttachmentMails = 100;

void configure(clsSendMail &session, quint16 port)
{
    session.setSMTPHostValidation(0);
    session.setSMTPHost(QStringLiteral("127.0.0.1"));
    session.setSMTPPort(port);
    session.setFrom(QStringLiteral("absender@example.com"));
    session.setSubject(QStringLiteral("Rundbrief"));
    QString text;
    while (text.size() < 1800)
        text += QStringLiteral("Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n");
    session.setMessage(text);
}

// Sends one mail to each recipient on one connection; returns the seconds taken, or -1 on any
// failure.
double sendMails(clsSendMail &session, const QStringList &recipients, const std::function<void(int)> &before = {})
{
    int failures = 0, successes = 0;
    QObject::connect(&session, &clsSendMail::SendFailed, [&](const QString &why) {
        if (failures++ == 0)
            std::fprintf(stderr, "SendFailed: %s\n", qPrintable(why));
    });
    QObject::connect(&session, &clsSendMail::SendSuccesful, [&] { ++successes; });
    const int count = int(recipients.size());
    QElapsedTimer timer;
    timer.start();
    if (!session.Connect())
        return -1;
    for (int i = 0; i < count; ++i) {
        if (before)
            before(i);
        session.setRecipient(recipients[i]);
        session.Send();
    }
    session.Disconnect();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failures == 0 && successes == count ? seconds : -1;
}

// CPU seconds of this process so far: user and system (the kernel's share of loopback TCP).
std::pair<double, double> ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6, usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6};
}

struct PeerRun {
    double mailsPerSecond = -1;
    double cpuSecondsPerMail = 0;
    double serverBusy = 0; // share of a core smtp-sink used meanwhile

    void keepBest(const PeerRun &run)
    {
        if (mailsPerSecond < 0 || run.cpuSecondsPerMail < cpuSecondsPerMail)
            *this = run;
    }
};

struct OwnRun {
    double seconds = -1;
    double userPerMail = 0;
    double systemPerMail = 0;
    double serverBusy = 0;

    // The run with the least CPU per mail; the fastest time of all.
    void keepBest(const OwnRun &run)
    {
        const double fastest = seconds < 0 ? run.seconds : std::min(seconds, run.seconds);
        if (seconds < 0 || run.userPerMail + run.systemPerMail < userPerMail + systemPerMail)
            *this = run;
        seconds = fastest;
    }
};

OwnRun ownRun(const SmtpSink &sink)
{
    const QStringList recipients = bench::recipients(kMails);
    const auto cpuBefore = ownCpuSeconds();
    const double serverBefore = sink.cpuSeconds();
    clsSendMail session;
    configure(session, sink.port);
    OwnRun run;
    run.seconds = sendMails(session, recipients);
    const auto cpuAfter = ownCpuSeconds();
    run.userPerMail = (cpuAfter.first - cpuBefore.first) / kMails;
    run.systemPerMail = (cpuAfter.second - cpuBefore.second) / kMails;
    run.serverBusy = (sink.cpuSeconds() - serverBefore) / run.seconds;
    return run;
}

// Reads `replies` complete replies; true when the last one has `code`.
bool awaitReplies(int socket, int replies, const char *code)
{
    char buffer[4096];
    qsizetype held = 0;
    qsizetype scanned = 0;
    for (;;) {
        const ssize_t count = ::recv(socket, buffer + held, sizeof buffer - 1 - held, 0);
        if (count <= 0)
            return false;
        held += count;
        buffer[held] = '\0';
        for (const char *end = std::strstr(buffer + scanned, "\r\n"); end; end = std::strstr(buffer + scanned, "\r\n")) {
            const char *line = buffer + scanned;
            scanned = end + 2 - buffer;
            if (end - line >= 4 && line[3] == ' ' && --replies == 0)
                return std::strncmp(line, code, 3) == 0;
        }
        if (held >= qsizetype(sizeof buffer) - 1)
            return false;
    }
}

// The same mails through two round trips each, with blocking calls and nothing composed: what
// remains is the system's work for the writes, the reads and the waits.
OwnRun rawSocketRun(const SmtpSink &sink)
{
    OwnRun run;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sink.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto cleanup = qScopeGuard([socket] { ::close(socket); });
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || !awaitReplies(socket, 1, "220"))
        return run;
    const QByteArray hello = "EHLO bench.test\r\n";
    if (::send(socket, hello.constData(), size_t(hello.size()), 0) < 0 || !awaitReplies(socket, 1, "250"))
        return run;
    QByteArray body = "From: absender@example.com\r\nTo: x@example.com\r\nSubject: Rundbrief\r\n\r\n";
    while (body.size() < 2000)
        body += "Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n";
    body += ".\r\n";
    const auto cpuBefore = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMails; ++i) {
        char envelope[160];
        const int length = std::snprintf(envelope, sizeof envelope,
                                         "MAIL FROM:<absender@example.com>\r\nRCPT TO:<empfaenger%d@example.com>\r\n"
                                         "DATA\r\n",
                                         i);
        if (::send(socket, envelope, size_t(length), 0) < 0 || !awaitReplies(socket, 3, "354") ||
            ::send(socket, body.constData(), size_t(body.size()), 0) < 0 || !awaitReplies(socket, 1, "250"))
            return run;
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    const auto cpuAfter = ownCpuSeconds();
    run.userPerMail = (cpuAfter.first - cpuBefore.first) / kMails;
    run.systemPerMail = (cpuAfter.second - cpuBefore.second) / kMails;
    return run;
}

PeerRun pythonRun(const SmtpSink &sink)
{
    const quint16 port = sink.port;
    const double serverBefore = sink.cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const QString script = QStringLiteral(R"(
import resource, smtplib, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
line = "Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n"
body = ("From: absender@example.com\r\nTo: x@example.com\r\nSubject: Rundbrief\r\n\r\n" + line * 32).encode()
start = time.perf_counter()
s = smtplib.SMTP("127.0.0.1", port)
s.helo("example.com")
for i in range(count):
    s.sendmail("absender@example.com", ["empfaenger%d@example.com" % i], body)
s.quit()
elapsed = time.perf_counter() - start
usage = resource.getrusage(resource.RUSAGE_SELF)
print(count / elapsed, (usage.ru_utime + usage.ru_stime) / count)
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {"-c", script, QString::number(port), QString::number(kMails)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "smtplib run failed: %s\n", python.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    return {figures.value(0).toDouble(), figures.value(1).toDouble(),
            (sink.cpuSeconds() - serverBefore) / (timer.nsecsElapsed() / 1e9)};
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        kMails = std::max(100, std::atoi(argv[1]));
        kAttachmentMails = argc > 2 ? std::max(0, std::atoi(argv[2])) : kMails / 100;
    }
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp-sink (package postfix) could not be started\n");
        return 2;
    }

    // Both sides run three times, alternating, and each keeps its best figures: the machine
    // may be shared, and other work only ever adds to a figure.
    constexpr int kRounds = 3;
    OwnRun own;
    OwnRun floor;
    PeerRun peer;
    for (int round = 0; round < kRounds; ++round) {
        const OwnRun ours = ownRun(sink);
        const OwnRun bare = rawSocketRun(sink);
        const PeerRun theirs = pythonRun(sink);
        if (ours.seconds < 0 || bare.seconds < 0 || theirs.mailsPerSecond <= 0)
            return 1;
        own.keepBest(ours);
        floor.keepBest(bare);
        peer.keepBest(theirs);
    }
    const double ownRate = kMails / own.seconds;
    const double ownCpuPerMail = own.userPerMail + own.systemPerMail;
    const double ratio = ownRate / peer.mailsPerSecond;
    std::printf("%d mails of about 2 KB over one connection to smtp-sink, best of %d rounds: clsSendMail %.0f mails/s, "
                "Python smtplib %.0f mails/s, ratio %.2f (target >= 1.5)\n",
                kMails, kRounds, ownRate, peer.mailsPerSecond, ratio);
    std::printf("client CPU per mail (target <= 30 us): clsSendMail %.0f us (user %.0f, system %.0f), smtplib %.0f us (ratio %.2f); "
                "smtp-sink busy %.0f%% of a core during the clsSendMail run, %.0f%% during the smtplib run\n",
                ownCpuPerMail * 1e6, own.userPerMail * 1e6, own.systemPerMail * 1e6, peer.cpuSecondsPerMail * 1e6,
                peer.cpuSecondsPerMail / ownCpuPerMail, own.serverBusy * 100, peer.serverBusy * 100);
    std::printf("the floor, a bare client on raw sockets with the same two round trips per mail: %.0f us (user %.0f, "
                "system %.0f); clsSendMail above it: %.0f us\n",
                (floor.userPerMail + floor.systemPerMail) * 1e6, floor.userPerMail * 1e6, floor.systemPerMail * 1e6,
                (ownCpuPerMail - floor.userPerMail - floor.systemPerMail) * 1e6);
    const double memoryBefore = bench::peakMemoryMB();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("anlage.bin"));
    bench::writeRandomFile(path, 1);
    double attachmentSeconds;
    {
        clsSendMail session;
        configure(session, sink.port);
        session.setAttachment(path);
        attachmentSeconds = sendMails(session, bench::recipients(kAttachmentMails));
    }
    if (attachmentSeconds < 0)
        return 1;
    std::printf("%d mails with a 1 MB attachment: %.1f MB/s of attachment data, peak memory %.1f MB "
                "(%.1f MB before the attachments)\n",
                kAttachmentMails, kAttachmentMails / attachmentSeconds, bench::peakMemoryMB(), memoryBefore);
    return ratio >= 1.5 && ownCpuPerMail <= 30e-6 ? 0 : 1;
}
