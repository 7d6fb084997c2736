#include "RunServer.h"
#include "TestMain.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

namespace {

// Everything a run shows and keeps: its signals in order, the journal and the server's view.
struct RunTrace {
    QStringList events;
    QStringList journal;
    QStringList delivered;
    int joined = 0;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

RetryPolicy quickPolicy()
{
    RetryPolicy policy;
    policy.retryWaitsMs = {300, 600};
    policy.slowDownStartMs = 100;
    policy.slowDownMaxMs = 400;
    return policy;
}

} // namespace

// A run on a server that takes commands ahead sends the next mail's envelope with the end of
// the one before; what it shows and records is what lock-step shows and records.
class tst_pipelining : public QObject {
    Q_OBJECT

    // Runs the recipients against a fresh server, with or without PIPELINING on offer.
    bool traceRun(const QStringList &recipients, int batch, bool pipelining, RunTrace &trace)
    {
        RunServer server;
        if (!server.start(pipelining ? QStringList{QStringLiteral("--pipelining")} : QStringList{})) {
            qWarning("%s", qPrintable(server.error()));
            return false;
        }
        clsSendMail session;
        RunEngine engine(&session);
        engine.setRetryPolicy(quickPolicy());
        QStringList &events = trace.events;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { events << "status " + line; });
        connect(&engine, &RunEngine::progress, this, [&](int percent) { events << "progress " + QString::number(percent); });
        connect(&engine, &RunEngine::mailSent, this, [&] { events << "sent"; });
        connect(&engine, &RunEngine::mailFailed, this, [&](const QString &text) { events << "failed " + text; });
        connect(&engine, &RunEngine::sending, this, [&](const QStringList &to) { events << "sending " + to.join(','); });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, recipients, batch), journal);
        if (!report.connected)
            return false;
        for (const DeliveryJournal::Entry &entry : journal.read().entries)
            trace.journal << QStringLiteral("%1 %2 %3 %4")
                                 .arg(entry.address)
                                 .arg(int(entry.state))
                                 .arg(entry.attempts)
                                 .arg(entry.reply);
        trace.delivered = server.events(QStringLiteral("delivered"));
        trace.joined = int(server.events(QStringLiteral("joined")).size());
        return true;
    }

private slots:
    void sameOutcomesAsLockStep_data()
    {
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<int>("batch");
        QTest::addRow("all accepted") << numbered(6) << 0;
        QTest::addRow("RCPT refused in the middle")
            << QStringList{"r0@example.de", "r1@example.de", "reject550-2@example.de", "r3@example.de", "r4@example.de"}
            << 0;
        QTest::addRow("554 at the end of data")
            << QStringList{"r0@example.de", "data554-1@example.de", "r2@example.de", "r3@example.de"} << 0;
        QTest::addRow("421 after a message end")
            << QStringList{"r0@example.de", "close421-1@example.de", "r2@example.de", "r3@example.de"} << 0;
        // The next envelope is in flight when the connection goes: that mail waits again, the
        // one whose end went unanswered is uncertain and goes again later.
        QTest::addRow("connection lost after the final dot")
            << QStringList{"r0@example.de", "noreply-1@example.de", "r2@example.de", "r3@example.de"} << 0;
        QTest::addRow("blind copies with a refusal")
            << QStringList{"r0@example.de", "r1@example.de", "reject550-2@example.de", "r3@example.de", "r4@example.de",
                           "r5@example.de"}
            << 2;
    }
    void sameOutcomesAsLockStep()
    {
        QFETCH(QStringList, recipients);
        QFETCH(int, batch);
        RunTrace lockStep;
        RunTrace pipelined;
        QVERIFY(traceRun(recipients, batch, false, lockStep));
        QVERIFY(traceRun(recipients, batch, true, pipelined));

        QCOMPARE(pipelined.events, lockStep.events);
        QCOMPARE(pipelined.journal, lockStep.journal);
        QCOMPARE(pipelined.delivered, lockStep.delivered);
        QCOMPARE(lockStep.joined, 0);
        QVERIFY2(pipelined.joined > 0, "no mail's end went out together with the next envelope");
        if (QByteArray(QTest::currentDataTag()) == "all accepted")
            QCOMPARE(pipelined.joined, int(recipients.size()) - 1);
        if (QByteArray(QTest::currentDataTag()) == "connection lost after the final dot")
            QVERIFY(lockStep.events.contains(
                QStringLiteral("status Ungewiss, ob zugestellt: noreply-1@example.de (Der Server hat die Verbindung "
                               "unerwartet beendet.) – neuer Versuch in 0,3 Sekunden.")));
    }

    // Four connections asked for, two allowed: the two turned away at the greeting (as a
    // provider does with 421 or 432) leave the run on two, every mail goes out once, nobody
    // is refused for it, and the server sees two at work at once.
    void connectionsBeyondTheServersLimit_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addRow("421") << "421 4.7.0 Too many concurrent SMTP connections";
        QTest::addRow("432") << "432 4.3.2 STOREDRV.ClientSubmit; sender thread limit exceeded";
    }
    void connectionsBeyondTheServersLimit()
    {
        QFETCH(QString, reply);
        RunServer server;
        QVERIFY2(server.start({"--pipelining", "--max-connections", "2", "--connection-reply", reply}),
                 qPrintable(server.error()));
        const QStringList recipients = numbered(40);
        RunDescription description = describe(server.port, recipients);
        description.limits.connections = 4;
        clsSendMail session;
        RunEngine engine(&session);
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        QStringList ended;
        connect(&engine, &RunEngine::sending, this, [&](const QStringList &to) { ended << to.join(','); });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(description, journal);

        QVERIFY(report.connected);
        QCOMPARE(report.sent, 40);
        QCOMPARE(report.refused + report.refusedTemporary, 0);
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
        const QString lowered = QStringLiteral("Der Server nimmt nur 2 von 4 gleichzeitigen Verbindungen an (") + reply;
        QVERIFY2(std::any_of(protocol.cbegin(), protocol.cend(),
                             [&](const QString &line) { return line.startsWith(lowered); }),
                 qPrintable(protocol.join('\n')));
        QVERIFY(!server.events("crowded").isEmpty());
        QVERIFY(server.events("open").contains("2"));
        // One line per mail, each mail once.
        QCOMPARE(sorted(ended), sorted(recipients));
        QVERIFY(journal.isFinished());
    }

    // A connection refused in the middle of the run with 421 closes, the mail goes on
    // another, and the run keeps one connection fewer.
    void refusalInTheMiddleLowersTheConnections()
    {
        RunServer server;
        QVERIFY2(server.start({"--pipelining"}), qPrintable(server.error()));
        QStringList recipients = numbered(30);
        recipients[10] = QStringLiteral("close421-10@example.de");
        RunDescription description = describe(server.port, recipients);
        description.limits.connections = 3;
        clsSendMail session;
        RunEngine engine(&session);
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(description, journal);

        QCOMPARE(report.sent, 30);
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
        QVERIFY2(protocol.contains(QStringLiteral("Der Server nimmt nicht so viele gleichzeitige Verbindungen an "
                                                  "(421 4.3.2 Service shutting down): für den Rest des Versands 2 "
                                                  "Verbindungen.")),
                 qPrintable(protocol.join('\n')));
    }
};

BREVANTO_TEST_MAIN(tst_pipelining)
#include "tst_pipelining.moc"
