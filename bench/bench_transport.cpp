// Mails per second over one connection to Postfix's smtp-sink, against Python's smtplib doing
// the same in the same rounds, alternating; then 100 mails with a 1 MB attachment: MB/s and
// peak memory.
#include "BenchFile.h"
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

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
};

struct OwnRun {
    double seconds = -1;
    double userPerMail = 0;
    double systemPerMail = 0;
    double serverBusy = 0;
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

    // Both sides run in the same rounds, taking turns at going first; each round gives one
    // ratio, and the median of them is the figure.
    constexpr int kRounds = 5;
    bench::PairedRatios rates;
    bench::PairedRatios cpu;
    QList<double> ownCpuPerMail, ownUserPerMail, ownSystemPerMail, peerCpuPerMail, ownBusy, peerBusy;
    for (int round = 0; round < kRounds; ++round) {
        OwnRun ours;
        PeerRun theirs;
        if (round % 2 == 0) {
            ours = ownRun(sink);
            theirs = pythonRun(sink);
        } else {
            theirs = pythonRun(sink);
            ours = ownRun(sink);
        }
        if (ours.seconds < 0 || theirs.mailsPerSecond <= 0)
            return 1;
        const double ownCpu = ours.userPerMail + ours.systemPerMail;
        rates.add(kMails / ours.seconds / theirs.mailsPerSecond);
        cpu.add(theirs.cpuSecondsPerMail / ownCpu);
        ownCpuPerMail << ownCpu * 1e6;
        ownUserPerMail << ours.userPerMail * 1e6;
        ownSystemPerMail << ours.systemPerMail * 1e6;
        peerCpuPerMail << theirs.cpuSecondsPerMail * 1e6;
        ownBusy << ours.serverBusy * 100;
        peerBusy << theirs.serverBusy * 100;
    }
    std::printf("%d mails of about 2 KB over one connection to smtp-sink, clsSendMail against Python smtplib, "
                "mails per second, ",
                kMails);
    rates.print("ratio");
    std::printf(" (target >= 1.5)\n");
    std::printf("client CPU per mail, medians: clsSendMail %.1f us (user %.1f, system %.1f), smtplib %.1f us; ",
                bench::median(ownCpuPerMail), bench::median(ownUserPerMail), bench::median(ownSystemPerMail),
                bench::median(peerCpuPerMail));
    cpu.print("smtplib's CPU per mail over ours");
    std::printf("\nsmtp-sink busy, medians: %.0f%% of a core during the clsSendMail runs, %.0f%% during the smtplib "
                "runs\n",
                bench::median(ownBusy), bench::median(peerBusy));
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
    return rates.median() >= 1.5 ? 0 : 1;
}
