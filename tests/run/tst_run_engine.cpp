/*
 * Drives the run engine, the delivery journal and the bounce overview against a local SMTP test
 * server whose behavior is chosen by marker addresses such as reject550 or tempfail451 and by
 * start options. Most tests build a description, start or resume a run with a DeliveryJournal,
 * then compare the engine's Report, its signals and status lines, the server's recorded events and
 * the journal's entries. The journal tests write a journal, close it, reopen it and check what
 * comes back, several without any server, with port 25 only as a value stored in the description.
 * The retry policy is shortened so that retries and slow-downs finish within test time.
 */
#include "RunServer.h"
#include "TestMain.h"
#include "mail/clsSendMail.h"
#include "run/BounceOverview.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Waits short enough that a retried mail finishes quickly: three waits allow up to three retries,
// and the slow-down pause starts at 100 ms and may grow to 2000 ms.
RetryPolicy quickPolicy()
{
    RetryPolicy policy;
    policy.retryWaitsMs = {200, 500, 1000};
    policy.slowDownStartMs = 100;
    policy.slowDownMaxMs = 2000;
    return policy;
}

// Sorts a copy so that comparisons do not depend on the order in which the server saw the
// deliveries.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Drops every address the test server refuses permanently, leaving the list a run should deliver,
// in its original order.
QStringList without550(const QStringList &list)
{
    QStringList kept;
    for (const QString &address : list) {
        if (!address.contains(QStringLiteral("reject550")))
            kept << address;
    }
    return kept;
}

// Declares the server in the calling scope and starts it with the given options; QFAIL returns
// from the test function, so nothing after a failed start runs. Since it declares a variable, it
// can be used once per scope.
#define START_SERVER(server, ...)                                                                                      \
    RunServer server;                                                                                                  \
    if (!server.start(__VA_ARGS__))                                                                                    \
        QFAIL(qPrintable(server.error()));

} // namespace

// The run engine headless, against a real SMTP server that refuses on demand.
class tst_run_engine : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a failure explanation, as the session reports it, with whether it counts as
    // temporary and whether it asks for a slow-down; only the 421 row asks for a slow-down, and
    // the session's own messages for a bad recipient or a missing attachment count as permanent.
    void judgesFailures_data()
    {
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<bool>("temporary");
        QTest::addColumn<bool>("slowDown");
        QTest::addRow("550 refused") << "550 5.1.1 <x@y.de>: User unknown\r\n" << false << false;
        QTest::addRow("451 later") << "451 4.3.0 try again later\r\n" << true << false;
        // A multiline reply, whose first line uses the hyphen continuation, still counts as one
        // temporary 452.
        QTest::addRow("452 multiline") << "452-4.2.2 over quota\r\n452 4.2.2 later\r\n" << true << false;
        QTest::addRow("421 slow down") << "421 4.7.0 Too many messages\r\n" << true << true;
        QTest::addRow("time-out") << "Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht.\r\n"
                                  << true << false;
        QTest::addRow("connection lost") << "The remote host closed the connection\r\n" << true << false;
        QTest::addRow("bad recipient") << "Fehlende oder falsche Empfänger-eMail-Adresse.\r\n" << false << false;
        QTest::addRow("missing attachment") << "Die Datei die Sie als Anlage versenden wollten, existiert nicht.\r\n"
                                            << false << false;
    }
    void judgesFailures()
    {
        QFETCH(QString, explanation);
        QFETCH(bool, temporary);
        QFETCH(bool, slowDown);
        const FailureVerdict verdict = judgeFailure(explanation);
        QCOMPARE(verdict.temporary, temporary);
        QCOMPARE(verdict.slowDown, slowDown);
    }

    // A thousand recipients: the reject550 ones are refused for good, the tempfail451 ones are
    // refused once and then delivered.
    void thousandWithRefusals()
    {
        START_SERVER(server);
        const QStringList recipients = thousandRecipients();
        clsSendMail session;
        RunEngine engine(&session);
        engine.setRetryPolicy(quickPolicy());
        QSignalSpy failed(&engine, &RunEngine::mailFailed);
        QSignalSpy connectFailed(&engine, &RunEngine::connectFailed);
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, recipients), journal);

        QVERIFY(report.connected);
        QCOMPARE(connectFailed.count(), 0);
        // 980 + 20 = 1000: every recipient ends with an outcome, none left open and none standing
        // refused for now.
        QCOMPARE(report.sent, 980);
        QCOMPARE(report.refused, 20);
        QCOMPARE(report.refusedTemporary, 0);
        QCOMPARE(report.open, 0);
        // 30 failures against 20 refusals: the failed signal also fires for temporary refusals,
        // here the ten refused once before their second attempt, matching the 30 refusals the
        // server logs.
        QCOMPARE(failed.count(), 30);
        // Every deliverable recipient once, the 550s never.
        QCOMPARE(sorted(server.delivered()), sorted(without550(recipients)));
        QCOMPARE(server.events("refused").size(), 30);
        QVERIFY(protocol.contains("Versand beendet: 980 gesendet, 20 abgewiesen, 0 vorübergehend abgewiesen."));

        QVERIFY(journal.isFinished());
        const QList<DeliveryJournal::Entry> entries = journal.read().entries;
        QCOMPARE(entries.size(), 1000);
        for (const DeliveryJournal::Entry &entry : entries) {
            if (entry.address.startsWith("reject550")) {
                QCOMPARE(entry.state, DeliveryState::Refused);
                QVERIFY2(entry.reply.startsWith("550 5.1.1"), qPrintable(entry.reply));
                QVERIFY(protocol.contains(QStringLiteral("Nicht zugestellt: %1 (%2)").arg(entry.address, entry.reply)));
            } else {
                QCOMPARE(entry.state, DeliveryState::Sent);
                // Only the tempfail451 addresses needed a second attempt; every other delivered
                // mail went through on its first.
                QCOMPARE(entry.attempts, entry.address.startsWith("tempfail451") ? 2 : 1);
                // The server's answer to the message, as it gave it.
                QCOMPARE(entry.reply, QStringLiteral("250 OK: queued"));
            }
            // The description has no field names, so no entry carries fields.
            QVERIFY(entry.fields.isEmpty());
        }
    }

    void temporaryRefusalsRunOut()
    {
        // Refused for now at every attempt: three retries, then the refusal stands.
        START_SERVER(server);
        clsSendMail session;
        RunEngine engine(&session);
        RetryPolicy policy = quickPolicy();
        // Three waits give four attempts, the first plus one per wait: hence four refusals on the
        // server and attempts 4 in the journal.
        policy.retryWaitsMs = {50, 100, 150};
        engine.setRetryPolicy(policy);
        DeliveryJournal journal;
        const RunEngine::Report report =
            engine.start(describe(server.port, {"busy451@example.de", "b@example.de"}), journal);
        QCOMPARE(report.sent, 1);
        QCOMPARE(report.refusedTemporary, 1);
        QCOMPARE(server.events("refused").size(), 4);
        const DeliveryJournal::Entry first = journal.read().entries.first();
        QCOMPARE(first.state, DeliveryState::RefusedTemporary);
        QCOMPARE(first.attempts, 4);
        QVERIFY(first.reply.startsWith("451"));
        // The others did not wait for the retries.
        QCOMPARE(server.delivered(), QStringList{"b@example.de"});
    }

    // The attachments are looked at once per run: one that is gone when a later mail is sent
    // is reported, and that mail does not go out without it.
    void attachmentGoneDuringTheRun()
    {
        START_SERVER(server);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("anlage.txt"));
        QFile file(path);
        // Checking that all six bytes were written makes sure the file is complete before the run
        // starts.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Inhalt") == 6);
        file.close();
        RunDescription d = describe(server.port, {"a@example.de", "b@example.de"});
        d.attachments = {path};
        clsSendMail session;
        RunEngine engine(&session);
        RetryPolicy policy = quickPolicy();
        // A single short retry keeps the second mail's failure quick, whether the vanished file is
        // judged permanent or temporary.
        policy.retryWaitsMs = {50};
        engine.setRetryPolicy(policy);
        QSignalSpy failed(&engine, &RunEngine::mailFailed);
        // Removing the file as soon as the first mail is sent makes it disappear between the run's
        // start and the second mail.
        connect(&engine, &RunEngine::mailSent, this, [&] { QFile::remove(path); });
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(d, journal);
        QCOMPARE(report.sent, 1);
        // The second mail still gets an outcome, refused or refused for now; the test does not pin
        // down which.
        QCOMPARE(report.sent + report.refused + report.refusedTemporary, 2);
        QCOMPARE(server.delivered(), QStringList{"a@example.de"});
        QVERIFY(!failed.isEmpty());
        // First argument of the first mailFailed emission, the explanation text.
        const QString explanation = failed.first().first().toString();
        QVERIFY2(explanation.startsWith(QStringLiteral("Die Anlage %1 kann nicht gelesen werden").arg(path)),
                 qPrintable(explanation));
        // The last entry belongs to the second recipient, whose mail lacked the attachment.
        QVERIFY(journal.read().entries.last().state != DeliveryState::Sent);
    }

    // A file that is missing from the start refuses every mail with the same clear message.
    void missingAttachmentRefusesEveryMail()
    {
        START_SERVER(server);
        QTemporaryDir folder;
        RunDescription d = describe(server.port, {"a@example.de", "b@example.de"});
        d.attachments = {folder.filePath(QStringLiteral("fehlt.pdf"))};
        clsSendMail session;
        RunEngine engine(&session);
        engine.setRetryPolicy(quickPolicy());
        QSignalSpy failed(&engine, &RunEngine::mailFailed);
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(d, journal);
        // Both mails refused for good, each with the session's own message ending in CR LF, as
        // checked below.
        QCOMPARE(report.refused, 2);
        QVERIFY(server.delivered().isEmpty());
        QCOMPARE(failed.count(), 2);
        for (const QList<QVariant> &failure : failed)
            QCOMPARE(failure.first().toString(),
                     QStringLiteral("Die Datei die Sie als Anlage versenden wollten, existiert nicht.\r\n"));
    }

    void batchWithARefusedAddress()
    {
        START_SERVER(server);
        // 12 recipients in batches of 5: [r0..r4], [r5, reject550-6, r7..r9] and [r10, r11].
        QStringList recipients = numbered(12);
        recipients[6] = QStringLiteral("reject550-6@example.de");
        clsSendMail session;
        RunEngine engine(&session);
        engine.setRetryPolicy(quickPolicy());
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, recipients, 5), journal);
        QCOMPARE(report.sent, 11);
        QCOMPARE(report.refused, 1);
        QCOMPARE(sorted(server.delivered()), sorted(without550(recipients)));
        // The intact batches went out whole, the refused one address by address.
        const QStringList mails = server.events("delivered");
        // The first delivered mail is the first batch, its five addresses together.
        QCOMPARE(mails.first().split(' ').size(), 5);
        // One whole first batch, four single mails from the second batch without its refused
        // address, and the last batch of two as one mail: 1 + 4 + 1 = 6.
        QCOMPARE(mails.size(), 1 + 4 + 1);
    }

    void slowsDownForA421Storm()
    {
        // The storm ends once a mail comes 1.5 s after the last 421: only a pause that grows past
        // its start gets there.
        START_SERVER(server, {"--storm-after", "10", "--storm-quiet-ms", "1500"});
        const QStringList recipients = numbered(40);
        clsSendMail session;
        RunEngine engine(&session);
        RetryPolicy policy = quickPolicy();
        // Retry waits of several seconds would break the gap bounds below if a 421 were answered
        // with the retry schedule instead of the slow-down pause.
        policy.retryWaitsMs = {3000, 6000, 12000};
        engine.setRetryPolicy(policy);

        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(server.port, recipients), journal);

        QCOMPARE(report.sent, 40);
        QCOMPARE(sorted(server.delivered()), sorted(recipients));
        // The pause doubles while the 421s go on: 100, 200, 400 ms and so on.
        const QStringList storm = server.events("slowdown");
        QVERIFY2(storm.size() >= 3, qPrintable(storm.join(',')));
        // Starting at 2 compares each gap with the one before, which needs at least three events.
        for (int i = 2; i < storm.size(); ++i) {
            const int before = storm[i - 1].toInt() - storm[i - 2].toInt();
            const int gap = storm[i].toInt() - storm[i - 1].toInt();
            QVERIFY2(gap > before, qPrintable(storm.join(',')));
        }
        // Each 421 costs the pause it asks for and no more: no retry schedule, no wait beside it.
        for (int i = 1; i < storm.size(); ++i) {
            const int gap = storm[i].toInt() - storm[i - 1].toInt();
            // For i = 1 the bound is 100 + 250 = 350 ms, for i = 3 it is 400 + 250 = 650 ms: the
            // pause due at that step plus 250 ms of slack.
            QVERIFY2(gap < (100 << (i - 1)) + 250, qPrintable(storm.join(',')));
        }
    }

    void resumesWithTheRecipientsWithoutOutcome()
    {
        START_SERVER(server);
        const QStringList recipients = numbered(6);
        DeliveryJournal journal;
        {
            // What a run killed at its third mail leaves: two sent, the third in flight.
            QVERIFY(journal.create(describe(server.port, recipients)));
            QVERIFY(journal.record({0, 1}, DeliveryState::Sent, 1, QString()));
            // In flight means the mail may have reached the server before the run stopped, so its
            // outcome is unknown.
            QVERIFY(journal.markInFlight({2}));
            // A deferred entry has no final outcome, so the resumed run tries it again and its
            // attempt count goes on to 2.
            QVERIFY(journal.record({3}, DeliveryState::Deferred, 1, "451 later"));
            journal.close();
        }
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        QVERIFY(!journal.isFinished());
        RunDescription description = journal.description();
        QCOMPARE(description.smtpPort, server.port);
        // The reopened description carries no recipients; resume takes them from the journal's
        // entries.
        QVERIFY(description.recipients.isEmpty());

        clsSendMail session;
        RunEngine engine(&session);
        engine.setRetryPolicy(quickPolicy());
        QStringList protocol;
        connect(&engine, &RunEngine::status, this, [&](const QString &line) { protocol << line; });
        const RunEngine::Report report = engine.resume(description, journal);
        // r2, in flight, goes again along with r3 deferred and r4 and r5 untouched: four of six
        // without outcome, the figure in the status line below.
        QCOMPARE(server.delivered(), recipients.mid(2));
        // The count includes the two mails sent before the run stopped.
        QCOMPARE(report.sent, 6);
        QCOMPARE(report.interrupted, QStringList{"r2@example.de"});
        QVERIFY(protocol.contains("Fortsetzung des unterbrochenen Versands: 4 von 6 Empfängern ohne Ergebnis."));
        QVERIFY(protocol.contains("Beim Abbruch des letzten Versands in Zustellung, möglicherweise doppelt "
                                  "erhalten: r2@example.de"));
        QVERIFY(journal.isFinished());
        QCOMPARE(journal.read().entries[3].attempts, 2);
    }

    void keepsEachRecipientsFields()
    {
        START_SERVER(server);
        const QStringList recipients = numbered(4);
        RunDescription description = describe(server.port, recipients);
        description.fieldNames = {"Anrede", "Vorname", "Notiz"};
        // Separators, quotes and brackets inside values, missing values and one too many.
        description.fieldValues = {
            {"Frau", "Anna", "a;b\t\"c\" [1,2] {x}"}, {"Herr", "Jörg"}, {}, {"", "Zoë", "\\n", "überzählig"}};
        const QList<QStringList> expected = {
            {"Frau", "Anna", "a;b\t\"c\" [1,2] {x}"}, {"Herr", "Jörg", ""}, {"", "", ""}, {"", "Zoë", "\\n"}};
        DeliveryJournal journal;
        // Reads the journal afresh on each call, so every check sees what is stored at that
        // moment.
        const auto fields = [&journal] {
            QList<QStringList> list;
            for (const DeliveryJournal::Entry &entry : journal.read().entries)
                list << entry.fields;
            return list;
        };
        QVERIFY(journal.create(description));
        QCOMPARE(fields(), expected);
        // Killed after the first mail, with the second in flight.
        QVERIFY(journal.record({0}, DeliveryState::Sent, 1, "250 OK", {1}));
        journal.close();

        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        const RunDescription back = journal.description();
        QCOMPARE(back.fieldNames, description.fieldNames);
        QCOMPARE(fields(), expected);
        clsSendMail session;
        RunEngine engine(&session);
        const RunEngine::Report report = engine.resume(back, journal);
        QCOMPARE(report.sent, 4);
        // Recipient 0 is done; 1, in flight, is sent again together with 2 and 3.
        QCOMPARE(server.delivered(), recipients.mid(1));
        QCOMPARE(fields(), expected);
        // The entry that was in flight when the run stopped stays flagged as interrupted after the
        // resume.
        QCOMPARE(journal.read().entries[1].interrupted, true);
    }

    // The journal is written as JSON text: whatever an address holds comes back as it was.
    void journalKeepsAwkwardAddresses_data()
    {
        QTest::addColumn<QStringList>("fieldNames");
        QTest::addRow("without fields") << QStringList();
        QTest::addRow("with fields") << QStringList{"Vorname"};
    }
    void journalKeepsAwkwardAddresses()
    {
        QFETCH(QStringList, fieldNames);
        // Quotes, a backslash, control characters, characters beyond the basic plane and an empty
        // address, each of which a careless text format would alter or lose.
        const QStringList addresses{"\"zitat\"@example.de",          "back\\slash@example.de",
                                    "tab\tzeile\r\n\x01@example.de", QString::fromUtf8("jörg😀@bücher.de"),
                                    "[\"json\"]@example.de",         ""};
        QTemporaryDir folder;
        // Port 25 is only stored; no run connects in this test.
        RunDescription description = describe(25, addresses);
        description.fieldNames = fieldNames;
        // Only the first recipient gets a value, mixing a quote, a backslash and a control
        // character.
        description.fieldValues = {{"\"\\\u001f"}};
        // The journal is opened by URI: a folder name with URI characters is still a name.
        const QString path = folder.filePath(QString::fromUtf8("Büro #1? 100%20/j.journal"));
        DeliveryJournal journal(path);
        QVERIFY(journal.create(description));
        QVERIFY(journal.record({0}, DeliveryState::Sent, 1, "250 OK", {1}));
        journal.close();
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        const QList<DeliveryJournal::Entry> entries = journal.read().entries;
        QStringList back;
        for (const DeliveryJournal::Entry &entry : entries)
            back << entry.address;
        QCOMPARE(back, addresses);
        QCOMPARE(entries[0].state, DeliveryState::Sent);
        // The in-flight mark set by the record call's last argument.
        QCOMPARE(entries[1].state, DeliveryState::InFlight);
        if (!fieldNames.isEmpty())
            QCOMPARE(entries.first().fields, (QStringList{"\"\\\u001f"}));
    }

    // The files as a killed process leaves them: the log not yet folded into the journal,
    // and longer than the part of it that is written through a mapping at a time.
    void journalOfAKilledRunKeepsEveryOutcome()
    {
        constexpr int kRecorded = 5000;
        QTemporaryDir folder;
        DeliveryJournal journal(folder.filePath("j.journal"));
        // 50 recipients beyond those recorded, so that the entries after the in-flight one stay
        // untouched.
        QVERIFY(journal.create(describe(25, numbered(kRecorded + 50))));
        for (int i = 0; i < kRecorded; ++i)
            QVERIFY(journal.record({i}, DeliveryState::Sent, 1, QStringLiteral("250 2.0.0 Ok: %1").arg(i), {i + 1}));
        // Copying the journal and its -wal file while the journal is still open captures them
        // mid-run, with outcomes still in the log; the copy is then opened as a killed run would
        // leave it.
        for (const char *suffix : {"", "-wal"})
            QVERIFY(QFile::copy(folder.filePath("j.journal" + QString(suffix)),
                                folder.filePath("killed.journal" + QString(suffix))));
        journal.close();
        DeliveryJournal killed(folder.filePath("killed.journal"));
        QCOMPARE(killed.open(), DeliveryJournal::Opening::Opened);
        const QList<DeliveryJournal::Entry> entries = killed.read().entries;
        QCOMPARE(entries.size(), kRecorded + 50);
        for (int i = 0; i < kRecorded; ++i)
            QCOMPARE(entries[i].reply, QStringLiteral("250 2.0.0 Ok: %1").arg(i));
        // Record i marks i + 1 in flight, so after the last record position 5000 is in flight and
        // 5001 untouched.
        QCOMPARE(entries[kRecorded].state, DeliveryState::InFlight);
        QCOMPARE(entries[kRecorded + 1].state, DeliveryState::Pending);
    }

    // Earlier versions marked the next mail in flight with a line of its own.
    void readsAJournalOfAnEarlierVersion()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("j.journal");
        DeliveryJournal journal(path);
        QVERIFY(journal.create(describe(25, numbered(4))));
        journal.close();
        {
            // A separately named connection edits the file directly; the inner scope ends the
            // QSqlDatabase handle before removeDatabase, which Qt otherwise reports as a
            // connection still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "earlier");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Strips what later versions add: the next column, the reports and bounces tables and
            // the run mark.
            QVERIFY(query.exec("ALTER TABLE outcomes DROP COLUMN next"));
            QVERIFY(query.exec("DROP TABLE reports"));
            QVERIFY(query.exec("DROP TABLE bounces"));
            QVERIFY(query.exec("DELETE FROM meta WHERE key = 'run'"));
            // The earlier format kept the in-flight mark as a row of its own, with no attempts and
            // no reply.
            QVERIFY(query.exec(QStringLiteral("INSERT INTO outcomes (position, state, attempts, reply) "
                                              "VALUES (0, %1, 1, '250 OK'), (1, %2, NULL, NULL)")
                                   .arg(int(DeliveryState::Sent))
                                   .arg(int(DeliveryState::InFlight))));
            db.close();
        }
        QSqlDatabase::removeDatabase("earlier");
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        QCOMPARE(journal.read().entries[0].reply, "250 OK");
        QCOMPARE(journal.read().entries[1].state, DeliveryState::InFlight);
        // Recording 1 as sent with 2 as the next mail replaces the old-style in-flight row.
        QVERIFY(journal.record({1}, DeliveryState::Sent, 1, "250 OK", {2}));
        // markInterrupted flags the in-flight entry 2, which counts as pending again, and leaves
        // the sent entry 1 unflagged.
        QVERIFY(journal.markInterrupted());
        const QList<DeliveryJournal::Entry> entries = journal.read().entries;
        QCOMPARE(entries[1].state, DeliveryState::Sent);
        QCOMPARE(entries[2].state, DeliveryState::Pending);
        QVERIFY(entries[2].interrupted);
        QVERIFY(!entries[1].interrupted);
        // It gets what later versions keep: the run's mark and its bounces.
        QVERIFY(!journal.runId().isEmpty());
        // Storing a report works, so the reports and bounces tables exist again.
        QVERIFY(journal.recordReports({{"r@x", QDateTime(), {}, QStringLiteral("gehört zu keinem Lauf"), "?"}}));
    }

    // The overview: one row per address, hard bounces first and checked; a refusal at RCPT that
    // says the address is gone counts as hard, other refusals not at all.
    void overviewGroupsBouncesByAddress()
    {
        // Five entries with no state set, each holding one field value.
        QList<DeliveryJournal::Entry> entries;
        for (const QString &address : numbered(5)) {
            DeliveryJournal::Entry entry;
            entry.position = int(entries.size());
            entry.address = address;
            entry.fields = {"Feld"};
            entries.append(entry);
        }
        // A refusal at RCPT whose reply says the user is unknown counts as a hard bounce.
        entries[1].state = DeliveryState::Refused;
        entries[1].reply = "550 5.1.1 <m1>: Recipient address rejected: User unknown";
        // A policy refusal at RCPT appears nowhere in the overview.
        entries[2].state = DeliveryState::Refused;
        entries[2].reply = "550 5.7.1 Message refused by policy";
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1800000000);
        // Entry 3 has two bounces, the second with its address uppercased and a day later; the
        // overview counts both for one address.
        const QList<DeliveryJournal::Bounce> bounces{
            {3, entries[3].address, at, BounceClass::Soft, "4.2.2", "Mailbox full"},
            {3, entries[3].address.toUpper(), at.addDays(1), BounceClass::Hard, "5.1.1", "550 5.1.1 gone"},
            {4, entries[4].address, at, BounceClass::Policy, "5.7.1", "blocked"},
            {0, entries[0].address, at, BounceClass::Soft, "4.4.1", "timed out"}};
        const QList<BouncedRecipient> rows = BounceOverview::build(entries, bounces);
        QStringList shown;
        for (const BouncedRecipient &row : rows)
            shown << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(row.address, BounceOverview::className(row.shownClass()))
                         .arg(row.count())
                         .arg(row.strikeByDefault())
                         .arg(row.reason);
        // Hard rows come first, then soft, then policy; entry 3 counts two bounces and shows the
        // hard one's reason, and only hard rows are checked for striking by default.
        QCOMPARE(shown, (QStringList{entries[1].address + " dauerhaft 1 1 " + entries[1].reply,
                                     entries[3].address + " dauerhaft 2 1 550 5.1.1 gone",
                                     entries[0].address + " vorübergehend 1 0 4.4.1 timed out",
                                     entries[4].address + " Richtlinie 1 0 5.7.1 blocked"}));
        // The first row carries the fields of its entry, entry 1.
        QCOMPARE(rows[0].fields, QStringList{"Feld"});
    }

    // Each report read from the mailbox counts once, however often it is read; its bounces
    // and the reason a report matched nobody outlive the program.
    void keepsEachReportOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("j.journal");
        DeliveryJournal journal(path);
        QVERIFY(journal.create(describe(25, numbered(3))));
        // The run mark exists from create on and survives reopening, as checked after open.
        const QByteArray run = journal.runId();
        QVERIFY(!run.isEmpty());
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1800000000);
        // One report with bounces for positions 0 and 2, and one that matched no recipient, with
        // its reason.
        const DeliveryJournal::ReadReport matched{
            "dsn-1@mx", at,
            {{0, numbered(3)[0], at, BounceClass::Hard, "5.1.1", "User unknown"},
             {2, numbered(3)[2], at, BounceClass::Soft, "4.2.2", "Mailbox full"}},
            QString(), "m0 5.1.1, m2 4.2.2"};
        const DeliveryJournal::ReadReport stranger{"dsn-2@mx", at, {}, QStringLiteral("gehört zu keinem Empfänger"),
                                                   "fremd@example.org 5.1.1"};
        QVERIFY(journal.recordReports({matched, stranger}));
        // Recording the matched report again adds nothing: the bounces below are still two.
        QVERIFY(journal.recordReports({matched}));
        journal.close();

        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        QCOMPARE(journal.runId(), run);
        // Known reports are keyed by report id, each once.
        QCOMPARE(journal.knownReports(), (QSet<QByteArray>{"dsn-1@mx", "dsn-2@mx"}));
        const QList<DeliveryJournal::Bounce> bounces = journal.bounces().value();
        QCOMPARE(bounces.size(), 2);
        QCOMPARE(bounces[0].position, 0);
        QCOMPARE(bounces[0].bounceClass, BounceClass::Hard);
        QCOMPARE(bounces[0].at, at);
        QCOMPARE(bounces[1].text, QStringLiteral("Mailbox full"));
        const QList<DeliveryJournal::ReadReport> unmatched = journal.unmatchedReports().value();
        QCOMPARE(unmatched.size(), 1);
        QCOMPARE(unmatched[0].unmatched, stranger.unmatched);
        QCOMPARE(unmatched[0].summary, stranger.summary);
        // A new run has a mark of its own.
        QVERIFY(journal.create(describe(25, numbered(3))));
        QVERIFY(journal.runId() != run);
        QCOMPARE(journal.knownReports(), QSet<QByteArray>());
    }

    void noConnectionEndsTheRunWithoutJournal()
    {
        // Listening and closing at once yields a local port with nothing listening on it, so the
        // engine's connection attempt fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        clsSendMail session;
        RunEngine engine(&session);
        QSignalSpy connectFailed(&engine, &RunEngine::connectFailed);
        QSignalSpy failed(&engine, &RunEngine::mailFailed);
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(describe(port, numbered(3)), journal);
        QVERIFY(!report.connected);
        QCOMPARE(connectFailed.count(), 1);
        // A failed connection emits connectFailed once and no per-mail failure.
        QCOMPARE(failed.count(), 0);
        // A run that never connected leaves no journal file behind.
        QVERIFY(!journal.exists());
    }

    void journalKeepsDescriptionAndAttachmentHashes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("anlage.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Inhalt\r\n");
        file.close();
        RunDescription description = describe(25, numbered(2));
        description.attachments = {path};
        description.password = "geheim";
        description.bccBatch = 10;
        description.htmlTextPart = false;
        description.unsubscribe = "abmelden@example.org https://example.org/ab";
        description.listId = "Chor Nord";
        DeliveryJournal journal(folder.filePath("j.journal"));
        QVERIFY(journal.create(description));
        const RunDescription back = journal.description();
        QCOMPARE(back.attachments, QStringList{path});
        QCOMPARE(back.bccBatch, 10);
        QCOMPARE(back.subject, description.subject);
        QCOMPARE(back.message, description.message);
        QCOMPARE(back.htmlTextPart, false);
        QCOMPARE(back.unsubscribe, description.unsubscribe);
        QCOMPARE(back.listId, description.listId);
        // A journal written before the switch existed resumes with the text part on.
        QVERIFY(RunDescription::fromJson(QJsonObject{{"subject", "x"}}).htmlTextPart);
        // The password stays out of the file.
        QVERIFY(back.password.isEmpty());
        journal.close();
        QFile raw(folder.filePath("j.journal"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // The password's bytes appear nowhere in the raw file.
        QVERIFY(!raw.readAll().contains("geheim"));
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        // The hash is taken over the file's contents as written, CR LF included.
        QCOMPARE(journal.attachments().first().sha256,
                 QCryptographicHash::hash("Inhalt\r\n", QCryptographicHash::Sha256));
        // A file that is no journal is a damaged one, not none.
        QVERIFY(journal.discard());
        // raw still holds the read handle opened above; it is closed before reopening for writing.
        raw.close();
        QVERIFY(raw.open(QIODevice::WriteOnly));
        raw.write("kein Journal");
        raw.close();
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Damaged);
    }
};

BREVANTO_TEST_MAIN(tst_run_engine)
#include "tst_run_engine.moc"
