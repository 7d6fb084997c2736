// What the delivery journal costs a run: in each round a bare session sends a list to
// smtp-sink, and the same session sends it again recording every outcome in a journal made
// for that list and closed at its end (one transaction per outcome, the next mail marked in
// flight in it, the syncs of a run). The sides take turns in each round, first one and then
// the other, and the figure is the median over the rounds of the CPU time the journal adds
// per recorded outcome, with its spread. Also: how long the journal of a 100,000-recipient
// run takes to load for resuming.
#include "BenchFile.h"
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMails = 10000;
constexpr int kRounds = 11;
constexpr int kResumeRecipients = 100000;
// The most CPU time the journal may add to a mail.
constexpr double kGuardMicroseconds = 15;

QString messageText()
{
    QString text;
    while (text.size() < 1800)
        text += QStringLiteral("Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n");
    return text;
}

RunDescription description(quint16 port, int count)
{
    RunDescription d;
    d.recipients = bench::recipients(count);
    d.subject = QStringLiteral("Rundbrief");
    d.message = messageText();
    d.from = QStringLiteral("absender@example.com");
    d.fromName = QStringLiteral("Versand");
    d.smtpHost = QStringLiteral("127.0.0.1");
    d.smtpPort = port;
    return d;
}

struct Side {
    double cpu = -1;  // seconds of this thread's CPU time
    double wall = -1; // seconds
};

// One list sent over the session's connection; with a journal, the journal is created
// before the first mail and closed after the last, both inside the measure.
Side sendList(clsSendMail &session, const RunDescription &d, bool withJournal)
{
    int successes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&session, &clsSendMail::SendSuccesful, [&] { ++successes; });
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = bench::threadCpuSeconds();
    {
        DeliveryJournal journal;
        if (withJournal && !journal.create(d))
            return {};
        for (int i = 0; i < kMails; ++i) {
            session.setRecipient(d.recipients[i]);
            session.setRecipientDisplayName(d.recipients[i]);
            session.Send();
            if (withJournal && !journal.record({i}, DeliveryState::Sent, 1, session.LastReply(),
                                               i + 1 < kMails ? QList<int>{i + 1} : QList<int>{}))
                return {};
            // As a run does: the window, and the journal's sync timer, get their turn.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        if (withJournal && !journal.markFinished())
            return {};
    }
    Side side{bench::threadCpuSeconds() - cpuStart, wall.nsecsElapsed() / 1e9};
    QObject::disconnect(counting);
    return successes == kMails ? side : Side{};
}

// A journal of 100,000 recipients as an interrupted run leaves it: the first half sent, a
// few refused, one in flight. Returns the seconds to open it and read everything a resume needs.
double resumeLoadSeconds()
{
    const RunDescription d = description(25, kResumeRecipients);
    {
        DeliveryJournal journal;
        if (!journal.create(d))
            return -1;
        QList<int> sent;
        for (int i = 0; i < kResumeRecipients / 2; ++i)
            (i % 1000 == 7 ? journal.record({i}, DeliveryState::Refused, 1, QStringLiteral("550 unknown"))
                           : (sent << i, true));
        journal.record(sent, DeliveryState::Sent, 1, QString());
        journal.markInFlight({kResumeRecipients / 2});
    }
    QElapsedTimer timer;
    timer.start();
    DeliveryJournal journal;
    if (journal.open() != DeliveryJournal::Opening::Opened || journal.isFinished())
        return -1;
    const RunDescription loaded = journal.description();
    const DeliveryJournal::Contents contents = journal.read();
    const RunEngine::Report report = RunEngine::summarize(contents.entries);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!contents.whole || contents.entries.size() != kResumeRecipients || report.open != kResumeRecipients / 2 ||
        loaded.subject != d.subject)
        return -1;
    journal.discard();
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
    const RunDescription d = description(sink.port, kMails);
    clsSendMail session;
    session.setSMTPHostValidation(3);
    session.setSMTPHost(d.smtpHost);
    session.setSMTPPort(sink.port);
    session.setFrom(d.from);
    session.setFromDisplayName(d.fromName);
    session.setSubject(d.subject);
    session.setMessage(d.message);
    if (!session.Connect()) {
        std::fprintf(stderr, "no connection to smtp-sink\n");
        return 1;
    }
    // One figure per round each; the differences are summed up as the ratios are.
    bench::PairedRatios addedMicroseconds;
    bench::PairedRatios ratios;
    bench::PairedRatios wallRatios;
    for (int round = 0; round < kRounds; ++round) {
        // Each round both sides, the order turning from round to round.
        const bool journalFirst = round % 2 == 1;
        const Side first = sendList(session, d, journalFirst);
        const Side second = sendList(session, d, !journalFirst);
        const Side &bare = journalFirst ? second : first;
        const Side &journal = journalFirst ? first : second;
        if (bare.cpu <= 0 || journal.cpu <= 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        addedMicroseconds.add((journal.cpu - bare.cpu) / kMails * 1e6);
        ratios.add(journal.cpu / bare.cpu);
        wallRatios.add(journal.wall / bare.wall);
    }
    session.Disconnect();
    const double load = resumeLoadSeconds();
    if (load < 0) {
        std::fprintf(stderr, "the 100,000-recipient journal could not be written or read\n");
        return 1;
    }
    const double added = addedMicroseconds.median();
    std::printf("%d rounds of %d mails to smtp-sink, without and with the journal (created and closed in each "
                "round):\n",
                kRounds, kMails);
    std::printf("  CPU the journal adds per recorded outcome: median %.2f us (rounds %.2f .. %.2f us; "
                "guard <= %.0f us)\n",
                added, addedMicroseconds.lowest(), addedMicroseconds.highest(), kGuardMicroseconds);
    std::printf("  CPU with / without journal: median %.3f (%.3f .. %.3f); wall time: median %.3f (%.3f .. %.3f)\n",
                ratios.median(), ratios.lowest(), ratios.highest(), wallRatios.median(), wallRatios.lowest(),
                wallRatios.highest());
    std::printf("journal of %d recipients loaded for resume in %.0f ms (target < 1000 ms); peak memory %.1f MB\n",
                kResumeRecipients, load * 1000, bench::peakMemoryMB());
    return added <= kGuardMicroseconds && load < 1.0 ? 0 : 1;
}
