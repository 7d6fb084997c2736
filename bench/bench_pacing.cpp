// What keeping to a sending limit costs a run, and whether it keeps to it: in each round the
// run engine sends 20,000 recipients to smtp-sink once without limits and once at 2,000 a
// minute, on a clock that runs ten times as fast as real time: a minute passes in six seconds,
// and the limit stays well below what the engine can send on a busy two-core machine, so that
// the share of the pace it uses is the pacing's, not the machine's.
// The sides take turns in each round, first one and then the other. Figures: the windows of
// a minute that held more than the limit (must be 0), the share of the allowed pace the run
// used (at least 95 %), and the engine's CPU per mail with limits against without (the median
// of the paired ratios, with its spread).
#include "BenchFile.h"
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "platform/Clock.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kRecipients = 20000;
constexpr int kPerMinute = 2000;
constexpr int kRounds = 3;
constexpr double kSpeed = 10;
constexpr qint64 kMinuteMs = 60 * 1000;
// Pacing may add this share to the CPU the engine spends per mail: a run that waits between
// bursts finds its caches cold more often.
constexpr double kGuardRatio = 1.20;

struct Side {
    double cpu = -1; // seconds of this thread's CPU time
    double wall = -1; // real seconds
    QList<RateWindow::Handover> handovers; // on the fast clock
};

Side run(quint16 port, bool limited)
{
    RunDescription d;
    d.recipients = bench::recipients(kRecipients);
    d.subject = QStringLiteral("Rundbrief");
    d.message = QStringLiteral("Hallo,\r\nein Rundbrief.\r\n");
    d.from = QStringLiteral("absender@example.com");
    d.fromName = QStringLiteral("Versand");
    d.smtpHost = QStringLiteral("127.0.0.1");
    d.smtpPort = port;
    if (limited)
        d.limits.perMinute = kPerMinute;
    clsSendMail session;
    RunEngine engine(&session);
    Side side;
    side.handovers.reserve(kRecipients);
    QObject::connect(&engine, &RunEngine::sending, [&side](const QStringList &addresses) {
        side.handovers.append({platform::currentDateTime().toMSecsSinceEpoch(), int(addresses.size())});
    });
    DeliveryJournal journal;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = bench::threadCpuSeconds();
    const RunEngine::Report report = engine.start(d, journal);
    side.cpu = bench::threadCpuSeconds() - cpuStart;
    side.wall = wall.nsecsElapsed() / 1e9;
    journal.discard();
    if (report.sent != kRecipients)
        side.cpu = -1;
    return side;
}

// Windows of a minute, one ending at each hand-over, that hold more than the limit.
int windowsOver(const QList<RateWindow::Handover> &handovers)
{
    int over = 0;
    qsizetype first = 0;
    int inside = 0;
    for (qsizetype i = 0; i < handovers.size(); ++i) {
        inside += handovers[i].recipients;
        while (handovers[first].atMs <= handovers[i].atMs - kMinuteMs)
            inside -= handovers[first++].recipients;
        over += inside > kPerMinute ? 1 : 0;
    }
    return over;
}

// The shortest time the limit allows for the list, against the time the run took.
double shareOfPace(const QList<RateWindow::Handover> &handovers)
{
    const double allowedMs = double((kRecipients - 1) / kPerMinute) * kMinuteMs;
    return allowedMs / double(handovers.last().atMs - handovers.first().atMs);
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
    QElapsedTimer real;
    real.start();
    // With a fixed offset from UTC, as the program's own clock gives the time.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    platform::setClockForTesting(
        [&] { return QDateTime::fromMSecsSinceEpoch(start + qint64(real.elapsed() * kSpeed), Qt::OffsetFromUTC, offset); },
        kSpeed);

    bench::PairedRatios cpuRatios;
    QList<double> limitedMicroseconds;
    QList<double> bareMicroseconds;
    QList<double> shares;
    QList<double> unpacedPerMinute;
    int over = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool limitedFirst = round % 2 == 1;
        const Side first = run(sink.port, limitedFirst);
        const Side second = run(sink.port, !limitedFirst);
        const Side &bare = limitedFirst ? second : first;
        const Side &limited = limitedFirst ? first : second;
        if (bare.cpu <= 0 || limited.cpu <= 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        cpuRatios.add(limited.cpu / bare.cpu);
        limitedMicroseconds << limited.cpu / kRecipients * 1e6;
        bareMicroseconds << bare.cpu / kRecipients * 1e6;
        over += windowsOver(limited.handovers);
        shares << shareOfPace(limited.handovers);
        // What the engine manages without limits, in the clock's minutes: the pace the limit
        // is measured against is only reachable well below it.
        unpacedPerMinute << kRecipients / (bare.wall * kSpeed / 60);
    }
    platform::setClockForTesting({});

    const double lowestShare = *std::min_element(shares.cbegin(), shares.cend());
    std::printf("%d rounds of %d recipients to smtp-sink, without limits and at %d a minute (clock 10x):\n", kRounds,
                kRecipients, kPerMinute);
    std::printf("  windows of a minute over the limit: %d (must be 0)\n", over);
    std::printf("  share of the allowed pace used: median %.1f %% (lowest %.1f %%; target >= 95 %%); unpaced the "
                "engine sends %.0f a minute here (median)\n",
                bench::median(shares) * 100, lowestShare * 100, bench::median(unpacedPerMinute));
    std::printf("  engine CPU per mail: with limits %.1f us, without %.1f us (medians); ", bench::median(limitedMicroseconds),
                bench::median(bareMicroseconds));
    cpuRatios.print("with / without");
    std::printf(" (guard <= %.2f)\n", kGuardRatio);
    std::printf("  peak memory %.1f MB\n", bench::peakMemoryMB());
    return over == 0 && lowestShare >= 0.95 && cpuRatios.median() <= kGuardRatio ? 0 : 1;
}
