// What the delivery journal costs: 10,000 mails to smtp-sink sent by a bare session without
// and 10,000 with the journal recording each outcome (one transaction each, the next mail
// marked in flight in it), taking turns in one run; 10,000 sent by the run engine; and how
// long the journal of a 100,000-recipient run takes to load for resuming.
#include "BenchFile.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kMails = 10000;
constexpr int kResumeRecipients = 100000;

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

struct Split {
    double bare = 0;    // seconds for the mails sent without the journal
    double journal = 0; // seconds for those sent with it, setting the journal up included
    double close = 0;   // seconds to close the journal after the last mail
};

// The bare session: one connection, one Send per recipient; for the journal's side, each
// outcome is recorded as the run engine records it. The two sides take turns in blocks of
// mails over the same connection (ABBA, so a drift of the machine's speed falls on both
// alike) until each has sent kMails.
Split splitSeconds(quint16 port)
{
    constexpr int kBlock = 250;
    // Both sides send to the same list; the journal's run is that list.
    const RunDescription d = description(port, kMails);
    clsSendMail session;
    session.setSMTPHostValidation(3);
    session.setSMTPHost(d.smtpHost);
    session.setSMTPPort(port);
    session.setFrom(d.from);
    session.setFromDisplayName(d.fromName);
    session.setSubject(d.subject);
    session.setMessage(d.message);
    int successes = 0;
    QObject::connect(&session, &clsSendMail::SendSuccesful, [&] { ++successes; });
    Split split;
    DeliveryJournal journal;
    QElapsedTimer timer;
    timer.start();
    if (!journal.create(d))
        return {};
    split.journal += timer.nsecsElapsed() / 1e9;
    if (!session.Connect())
        return {};
    for (int block = 0; block < 2 * kMails / kBlock; ++block) {
        const bool withJournal = (block % 4 == 1 || block % 4 == 2);
        // The place in the list, the same for both sides.
        const int first = block / 2 * kBlock;
        timer.restart();
        for (int i = first; i < first + kBlock; ++i) {
            session.setRecipient(d.recipients[i]);
            session.setRecipientDisplayName(d.recipients[i]);
            session.Send();
            if (withJournal && !journal.record({i}, DeliveryState::Sent, 1, session.LastReply(), {i + 1}))
                return {};
        }
        (withJournal ? split.journal : split.bare) += timer.nsecsElapsed() / 1e9;
    }
    session.Disconnect();
    timer.restart();
    journal.close();
    split.close = timer.nsecsElapsed() / 1e9;
    return successes == 2 * kMails ? split : Split{};
}

double engineSeconds(quint16 port)
{
    clsSendMail session;
    RunEngine engine(&session);
    DeliveryJournal journal;
    QElapsedTimer timer;
    timer.start();
    const RunEngine::Report report = engine.start(description(port, kMails), journal);
    return report.sent == kMails ? timer.nsecsElapsed() / 1e9 : -1;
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
    if (!journal.open() || journal.isFinished())
        return -1;
    const RunDescription loaded = journal.description();
    const QList<DeliveryJournal::Entry> entries = journal.entries();
    const RunEngine::Report report = RunEngine::summarize(entries);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (entries.size() != kResumeRecipients || report.open != kResumeRecipients / 2 || loaded.subject != d.subject)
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
    // The machine is shared: each measure runs three times and keeps its fastest run.
    Split best;
    double engine = -1;
    for (int round = 0; round < 3; ++round) {
        const Split split = splitSeconds(sink.port);
        const double e = engineSeconds(sink.port);
        if (split.bare <= 0 || e < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        if (round == 0 || split.journal + split.bare < best.journal + best.bare)
            best = split;
        engine = engine < 0 ? e : qMin(engine, e);
    }
    const double load = resumeLoadSeconds();
    if (load < 0) {
        std::fprintf(stderr, "the 100,000-recipient journal could not be written or read\n");
        return 1;
    }
    const double cost = 1 - best.bare / best.journal;
    std::printf("%d mails to smtp-sink each, taking turns: without journal %.0f mails/s, with journal %.0f mails/s: "
                "the journal costs %.1f %% of the rate (target <= 10 %%); the run engine with its journal %.0f "
                "mails/s\n",
                kMails, kMails / best.bare, kMails / best.journal, cost * 100, kMails / engine);
    std::printf("closing the journal after the last mail (not in the rate): %.0f ms\n", best.close * 1000);
    std::printf("journal of %d recipients loaded for resume in %.0f ms (target < 1000 ms); peak memory %.1f MB\n",
                kResumeRecipients, load * 1000, bench::peakMemoryMB());
    return cost <= 0.10 && load < 1.0 ? 0 : 1;
}
