#include "RunServer.h"
#include "TestMain.h"
#include "mail/clsSendMail.h"
#include "platform/Clock.h"
#include "run/DeliveryJournal.h"
#include "run/RateWindow.h"
#include "run/RunEngine.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// A clock that runs `speed` times as fast as real time, so that minutes and days pass in
// moments; waits for a time on it are as short.
class FastClock {
public:
    explicit FastClock(double speed)
    {
        const QDateTime start(QDate(2026, 12, 16), QTime(8, 0));
        m_real.start();
        platform::setClockForTesting([this, start, speed] { return start.addMSecs(qint64(m_real.elapsed() * speed)); },
                                     speed);
    }
    ~FastClock() { platform::setClockForTesting({}); }
    FastClock(const FastClock &) = delete;
    FastClock &operator=(const FastClock &) = delete;

private:
    QElapsedTimer m_real;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The real milliseconds of the hand-overs the server logged, oldest first.
QList<qint64> handedTimes(const RunServer &server)
{
    QList<qint64> times;
    for (const QString &line : server.events(QStringLiteral("handed")))
        times << line.section(QLatin1Char(' '), 0, 0).toLongLong();
    return times;
}

#define START_SERVER(server, ...)                                                                                      \
    RunServer server;                                                                                                  \
    if (!server.start(__VA_ARGS__))                                                                                    \
        QFAIL(qPrintable(server.error()));

} // namespace

// Sending limits and the pauses of a run whose sender the server refuses for now: against a
// server that counts as providers do, with a clock on which days pass in seconds.
class tst_limits : public QObject {
    Q_OBJECT
private slots:
    // Hand-overs of any size at any moment: no window of any limit ever holds more than it
    // allows, and over three days the run uses at least 95 % of the day's quota.
    void rateWindowNeverOvershoots()
    {
        const SendingLimits limits{20, 300, 2000, 0};
        RateWindow window(limits);
        QList<RateWindow::Handover> log;
        QRandomGenerator random(7);
        qint64 now = 0;
        const qint64 end = 3 * RateWindow::kDayMs;
        while (now < end) {
            const int wanted = random.bounded(1, 8);
            const int room = window.roomAt(now);
            if (room == 0) {
                const qint64 next = window.earliestFor(1, now);
                QVERIFY(next > now);
                now = next;
                continue;
            }
            const int n = qMin(wanted, room);
            window.note(now, n);
            log.append({now, n});
            now += random.bounded(2000);
        }
        int total = 0;
        for (const auto &[length, limit] : {std::pair{RateWindow::kMinuteMs, limits.perMinute},
                                            std::pair{RateWindow::kHourMs, limits.perHour},
                                            std::pair{RateWindow::kDayMs, limits.perDay}}) {
            qsizetype first = 0;
            int inside = 0;
            for (qsizetype i = 0; i < log.size(); ++i) {
                inside += log[i].recipients;
                while (log[first].atMs <= log[i].atMs - length)
                    inside -= log[first++].recipients;
                QVERIFY2(inside <= limit, qPrintable(QStringLiteral("%1 in %2 ms").arg(inside).arg(length)));
            }
        }
        for (const RateWindow::Handover &handover : log)
            total += handover.recipients;
        QVERIFY2(total >= 0.95 * 3 * limits.perDay, qPrintable(QString::number(total)));
    }

    void quotaRepliesPauseTheRun_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("at");
        QTest::addRow("Gmail daily limit") << "550 5.4.5 Daily user sending limit exceeded" << "mail";
        QTest::addRow("Microsoft quota at MAIL")
            << "554 5.2.0 STOREDRV.Submission.Exception:SubmissionQuotaExceededException" << "mail";
        QTest::addRow("Microsoft quota after the data")
            << "554 5.2.0 STOREDRV.Submission.Exception:SubmissionQuotaExceededException" << "data";
        QTest::addRow("IONOS limit for now") << "450 4.7.0 Mail send limit exceeded, try again later" << "mail";
        QTest::addRow("limit after the data") << "451 4.7.1 Rate limit exceeded" << "data";
        QTest::addRow("too many connections") << "432 4.3.2 Concurrent connections limit exceeded" << "mail";
        QTest::addRow("too many logins") << "454 4.7.0 Too many login attempts" << "mail";
        QTest::addRow("sender refused") << "550 5.7.1 Sender not allowed" << "mail";
        QTest::addRow("same refusal three times") << "552 5.3.4 Message size exceeds fixed maximum" << "data";
    }
    // Whatever the reply, no recipient is refused for it: the run pauses, goes on once the
    // server takes mail again, and everyone gets exactly one mail. A recipient refused at
    // RCPT stays refused.
    void quotaRepliesPauseTheRun()
    {
        QFETCH(QString, reply);
        QFETCH(QString, at);
        const FastClock clock(RateWindow::kDayMs / 1000.0);
        START_SERVER(server, {"--quota", "6", "--quota-reply", reply, "--quota-at", at, "--quota-reopen-ms", "300"});
        QStringList recipients = numbered(12);
        recipients[3] = QStringLiteral("reject550-3@example.de");
        clsSendMail session;
        RunEngine engine(&session);
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        int pauses = 0;
        connect(&engine, &RunEngine::paused, this, [&] { ++pauses; });

        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, recipients), journal);

        QVERIFY(!server.events("quota").isEmpty());
        QVERIFY(pauses > 0);
        QCOMPARE(report.refused, 1);
        QCOMPARE(report.refusedTemporary, 0);
        QCOMPARE(report.sent, 11);
        QStringList delivered = recipients;
        delivered.removeAt(3);
        QCOMPARE(sorted(server.delivered()), sorted(delivered));
        const QString pauseLine = QStringLiteral("Versandlimit des Servers erreicht: ") + reply +
                                  QStringLiteral(". Fortsetzung um ");
        QVERIFY2(std::any_of(protocol.cbegin(), protocol.cend(),
                             [&](const QString &line) { return line.startsWith(pauseLine); }),
                 qPrintable(protocol.join('\n')));
        QVERIFY(journal.isFinished());
        QVERIFY(!journal.pause().until.isValid());
        for (const DeliveryJournal::Entry &entry : journal.read().entries)
            QCOMPARE(entry.state, entry.position == 3 ? DeliveryState::Refused : DeliveryState::Sent);
    }

    // A daily quota waits for the end of the day that began with the run's first mail, as
    // the journal has it: not a minute less.
    void dailyQuotaWaitsForTheEndOfTheDay()
    {
        const FastClock clock(RateWindow::kDayMs / 1000.0);
        START_SERVER(server, {"--quota", "3", "--quota-reopen-ms", "0"});
        clsSendMail session;
        RunEngine engine(&session);
        QList<QDateTime> until;
        QDateTime firstMail;
        connect(&engine, &RunEngine::sending, this, [&] {
            if (!firstMail.isValid())
                firstMail = platform::currentDateTime();
        });
        connect(&engine, &RunEngine::paused, this, [&](const QString &, const QDateTime &end) {
            until << end;
            engine.stop();
        });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, numbered(6)), journal);
        QCOMPARE(report.sent, 3);
        QCOMPARE(report.open, 3);
        QCOMPARE(until.size(), 1);
        const qint64 wait = firstMail.msecsTo(until.first());
        QVERIFY2(wait >= RateWindow::kDayMs - RateWindow::kMinuteMs && wait < RateWindow::kDayMs + RateWindow::kHourMs,
                 qPrintable(QString::number(wait)));
        // Stopped in the pause: the journal keeps it for the next start.
        QCOMPARE(journal.pause().until, until.first());
        QVERIFY(journal.pause().reason.contains("5.4.5"));
    }

    void limitsNeverOvershoot_data()
    {
        QTest::addColumn<SendingLimits>("limits");
        QTest::addColumn<int>("batch");
        QTest::addColumn<qint64>("windowMs");
        QTest::addRow("per minute") << SendingLimits{5, 0, 0, 0} << 0 << RateWindow::kMinuteMs;
        QTest::addRow("per hour, blind copies of 3") << SendingLimits{0, 5, 0, 0} << 3 << RateWindow::kHourMs;
        QTest::addRow("per day, blind copies of 4") << SendingLimits{0, 0, 5, 0} << 4 << RateWindow::kDayMs;
        QTest::addRow("per mail and per minute") << SendingLimits{5, 0, 0, 2} << 10 << RateWindow::kMinuteMs;
    }
    // Each window lasts two real seconds: 16 recipients at 5 a window take three windows and
    // a little, never fewer, and not more than the limit allows at 95 % of its pace.
    void limitsNeverOvershoot()
    {
        QFETCH(SendingLimits, limits);
        QFETCH(int, batch);
        QFETCH(qint64, windowMs);
        constexpr qint64 kRealWindowMs = 2000;
        const FastClock clock(double(windowMs) / kRealWindowMs);
        START_SERVER(server, {"--window", QStringLiteral("%1:5").arg(kRealWindowMs)});
        const QStringList recipients = numbered(16);
        RunDescription description = describe(server.port, recipients, batch);
        description.limits = limits;
        clsSendMail session;
        RunEngine engine(&session);
        int largestMail = 0;
        connect(&engine, &RunEngine::sending, this,
                [&](const QStringList &addresses) { largestMail = qMax(largestMail, int(addresses.size())); });
        QList<QDateTime> ends;
        connect(&engine, &RunEngine::expectedEnd, this, [&](const QDateTime &end) { ends << end; });

        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(description, journal);

        QCOMPARE(report.sent, 16);
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
        QCOMPARE(server.events("overshoot"), QStringList());
        const QList<qint64> handed = handedTimes(server);
        QCOMPARE(handed.size(), 16);
        const qint64 took = handed.last() - handed.first();
        QVERIFY2(took >= 3 * kRealWindowMs && took <= 3 * kRealWindowMs / 0.95, qPrintable(QString::number(took)));
        if (limits.perMail > 0)
            QCOMPARE(largestMail, limits.perMail);
        // The expected end is shown from the start, and the first guess is about right.
        QVERIFY(!ends.isEmpty());
        const qint64 guessed = ends.first().msecsTo(platform::currentDateTime());
        QVERIFY2(qAbs(guessed) < windowMs, qPrintable(QString::number(guessed)));
    }

    // A pause ended by hand, a stop and a start of a new program on the same journal: the
    // server's window never holds more than the limit.
    void limitsHoldAcrossPauseAndRestart()
    {
        constexpr qint64 kRealWindowMs = 2000;
        const FastClock clock(double(RateWindow::kMinuteMs) / kRealWindowMs);
        START_SERVER(server, {"--window", QStringLiteral("%1:5").arg(kRealWindowMs), "--quota", "7", "--quota-reply",
                              "450 4.7.0 Mail send limit exceeded, try again later", "--quota-reopen-ms", "0"});
        const QStringList recipients = numbered(17);
        RunDescription description = describe(server.port, recipients);
        description.limits.perMinute = 5;
        DeliveryJournal journal;
        {
            clsSendMail session;
            RunEngine engine(&session);
            int pauses = 0;
            connect(&engine, &RunEngine::paused, this, [&] {
                ++pauses;
                QTimer::singleShot(0, &engine, &RunEngine::continueNow);
            });
            int sending = 0;
            connect(&engine, &RunEngine::sending, this, [&] {
                if (++sending == 10)
                    engine.stop();
            });
            const RunEngine::Report first = engine.start(description, journal);
            QCOMPARE(pauses, 1);
            QCOMPARE(first.sent, 9);
            QCOMPARE(first.open, 8);
            journal.close();
        }
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        clsSendMail session;
        RunEngine engine(&session);
        const RunEngine::Report second = engine.resume(journal.description(), journal);
        QCOMPARE(second.sent, 17);
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
        QVERIFY2(server.events("overshoot").isEmpty(), qPrintable(server.events("handed").join('\n')));
    }

    // The connection is lost after the mail's final dot: the mail is "ungewiss" until it is
    // sent again, and a run stopped then names it.
    void unansweredEndIsUncertain()
    {
        START_SERVER(server);
        const QStringList recipients{"r0@example.de", "noreply@example.de", "r2@example.de"};
        clsSendMail session;
        RunEngine engine(&session);
        connect(&engine, &RunEngine::status, this, [&](const QString &line) {
            if (line.startsWith(QStringLiteral("Ungewiss, ob zugestellt: noreply@example.de")))
                engine.stop();
        });
        DeliveryJournal journal;
        const RunEngine::Report first = engine.start(describe(server.port, recipients), journal);
        QCOMPARE(server.events("swallowed"), QStringList{"noreply@example.de"});
        QCOMPARE(first.uncertain, QStringList{"noreply@example.de"});
        QCOMPARE(journal.read().entries[1].state, DeliveryState::Uncertain);

        const RunEngine::Report second = engine.resume(journal.description(), journal);
        QCOMPARE(second.sent, 3);
        QVERIFY(second.uncertain.isEmpty());
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
    }
};

BREVANTO_TEST_MAIN(tst_limits)
#include "tst_limits.moc"
