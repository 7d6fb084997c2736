// The journal under faults: a second process, damaged files, a full disk, a crash of the
// program after a sync and a crash of the machine. Whatever happens, nobody is recorded as
// sent who was not, nobody who got the mail is shown as waiting without a warning, and
// nothing is taken as finished or replaced because it could not be read.
#include "RunServer.h"
#include "TestEnvironment.h"
#include "mail/clsSendMail.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

using Opening = DeliveryJournal::Opening;

// Records the mails from `from` to before `to` as sent one after another, each with the
// next in flight.
bool recordSent(DeliveryJournal &journal, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!journal.record({i}, DeliveryState::Sent, 1, QStringLiteral("250 OK %1").arg(i), {i + 1}))
            return false;
    }
    return true;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Writes into the journal's meta table behind its back, as another boot of the machine
// would find it.
void setMeta(const QString &path, const QString &key, const QString &value)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE meta SET value = ? WHERE key = ?"));
        query.addBindValue(value);
        query.addBindValue(key);
        QVERIFY(query.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind"));
}

QProcess *startChild(QObject *parent, const QStringList &arguments)
{
    auto *child = new QProcess(parent);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    return child;
}

// --- The children -------------------------------------------------------------------------

// A second Brevanto: tries to open, to delete and to replace the journal.
int childIntruder(const QString &path)
{
    DeliveryJournal journal(path);
    const Opening opening = journal.open();
    std::printf("%s\n", qPrintable(journal.errorText()));
    const bool discarded = journal.discard();
    const bool created = journal.create(describe(25, numbered(1)));
    return int(opening) * 10 + (discarded ? 1 : 0) + (created ? 2 : 0);
}

// Records 30 outcomes, lets the journal's clock sync them, records 10 more and is killed.
int childKilledAfterSync(const QString &path)
{
    DeliveryJournal journal(path);
    if (!journal.create(describe(25, numbered(100))) || !recordSent(journal, 0, 30))
        return 3;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!recordSent(journal, 30, 40))
        return 4;
    std::raise(SIGKILL);
    return 5;
}

// A run whose disk fills up once it has begun: files may grow only a little more.
int childFullDisk(const QString &path, int port, int count)
{
    std::signal(SIGXFSZ, SIG_IGN);
    clsSendMail session;
    RunEngine engine(&session);
    DeliveryJournal journal(path);
    QObject::connect(&engine, &RunEngine::connected, [&] {
        const qint64 largest = qMax(QFileInfo(path).size(), QFileInfo(path + QStringLiteral("-wal")).size());
        const rlimit limit{rlim_t(largest + 16 * 1024), RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    QObject::connect(&engine, &RunEngine::connectFailed, [&](const QString &explanation) {
        std::printf("STOPPED %s\n", qPrintable(explanation.trimmed()));
        std::fflush(stdout);
        // Space comes back while the message is shown: nothing may change the record now.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &unlimited);
    });
    const RunEngine::Report report = engine.start(describe(port, numbered(count)), journal);
    std::printf("SENT %d OPEN %d\n", report.sent, report.open);
    return 0;
}

} // namespace

class tst_journal : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_folder.isValid()); }

    void secondProcessFindsTheJournalInUse()
    {
        const QString path = m_folder.filePath(QStringLiteral("in-use.journal"));
        DeliveryJournal journal(path);
        QVERIFY(journal.create(describe(25, numbered(3))));
        QVERIFY(journal.record({0}, DeliveryState::Sent, 1, QStringLiteral("250 OK"), {1}));
        const QByteArray before = contentsOf(path);

        QProcess *intruder = startChild(this, {QStringLiteral("--child-intruder"), path});
        QVERIFY(intruder->waitForFinished(30000));
        const QString said = QString::fromUtf8(intruder->readAll());
        QCOMPARE(intruder->exitCode(), int(Opening::InUse) * 10);
        QVERIFY2(said.startsWith(QStringLiteral("Brevanto versendet bereits mit diesem Journal (Prozess %1). "
                                                "Bitte warten Sie")
                                     .arg(QCoreApplication::applicationPid())),
                 qPrintable(said));
        // The first one goes on as if nothing had happened.
        QCOMPARE(contentsOf(path), before);
        QVERIFY(journal.record({1}, DeliveryState::Sent, 1, QStringLiteral("250 OK"), {2}));
        const DeliveryJournal::Contents contents = journal.read();
        QVERIFY(contents.whole);
        QCOMPARE(contents.entries.size(), 3);
        QCOMPARE(contents.entries[1].state, DeliveryState::Sent);
        QCOMPARE(contents.entries[2].state, DeliveryState::InFlight);
        // A second journal object in this process is turned away as well.
        DeliveryJournal second(path);
        QCOMPARE(second.open(), Opening::InUse);

        // Once closed, the next one may open it.
        journal.close();
        QCOMPARE(second.open(), Opening::Opened);
        second.close();
    }

    void damagedJournalIsReportedNotTakenAsEnded_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("opening");
        QTest::addRow("damaged pages") << "pages" << int(Opening::Damaged);
        QTest::addRow("random bytes at start") << "start" << int(Opening::Damaged);
        QTest::addRow("cut log") << "log" << int(Opening::Damaged);
    }
    void damagedJournalIsReportedNotTakenAsEnded()
    {
        QFETCH(QString, damage);
        QFETCH(int, opening);
        constexpr int kCount = 600;
        constexpr int kSent = 300;
        const QString path = m_folder.filePath(damage + QStringLiteral(".journal"));
        {
            DeliveryJournal journal(m_folder.filePath(QStringLiteral("source.journal")));
            QVERIFY(journal.create(describe(25, numbered(kCount))));
            QVERIFY(recordSent(journal, 0, kSent));
            // The files as a killed run leaves them, its last lines still in the log.
            for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
                QFile::remove(path + suffix);
                QVERIFY(QFile::copy(journal.path() + suffix, path + suffix));
            }
            journal.discard();
        }
        if (damage != QLatin1String("log")) {
            // Fold the log in first, so that the damage is where SQLite will look.
            DeliveryJournal folding(path);
            QCOMPARE(folding.open(), Opening::Opened);
            folding.close();
            QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        }
        if (damage == QLatin1String("pages")) {
            const qint64 pages = QFileInfo(path).size() / 1024;
            overwrite(path, pages * 2 / 5 * 1024, QByteArray(1024, '\xA5'));
            overwrite(path, pages * 3 / 4 * 1024, QByteArray(1024, '\x5A'));
        } else if (damage == QLatin1String("start")) {
            QByteArray noise(512, 0);
            for (char &c : noise)
                c = char(QRandomGenerator::global()->generate());
            overwrite(path, 0, noise);
        } else {
            // Cut in the middle of its 21st frame (a header and a page of 1024 bytes): the log
            // begins anew after each sync, and the lines since the last one are at its start.
            QFile file(path + QStringLiteral("-wal"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 32 + 40 * 1048);
            QVERIFY(file.resize(32 + 20 * 1048 + 300));
        }
        const QByteArray damaged = contentsOf(damage == QLatin1String("log") ? path + QStringLiteral("-wal") : path);

        DeliveryJournal journal(path);
        QCOMPARE(int(journal.open()), opening);
        QVERIFY(!journal.isFinished());
        const DeliveryJournal::Contents contents = journal.read();
        int sent = 0;
        for (const DeliveryJournal::Entry &entry : contents.entries) {
            // Nobody beyond the mails that went out counts as sent.
            if (entry.position >= kSent)
                QVERIFY2(entry.state != DeliveryState::Sent, qPrintable(entry.address));
            sent += entry.state == DeliveryState::Sent;
            // Every mail that went out is sent, in flight or unknown: never simply waiting.
            if (entry.position < kSent)
                QVERIFY2(entry.state != DeliveryState::Pending && entry.state != DeliveryState::Deferred,
                         qPrintable(entry.address));
        }
        QVERIFY(!journal.errorText().isEmpty());
        QVERIFY(!contents.whole);
        QVERIFY(sent < kSent);
        // Kept whole under a new name, never deleted.
        const QString aside = journal.setAside();
        QVERIFY2(!aside.isEmpty(), qPrintable(journal.errorText()));
        QVERIFY(aside.startsWith(path + QStringLiteral(".beschädigt-")));
        QVERIFY(!journal.exists());
        // A log goes with its journal, as it was; what could be read of it is folded in.
        if (damage == QLatin1String("log"))
            QCOMPARE(contentsOf(aside + QStringLiteral("-wal")), damaged);
        else
            QCOMPARE(contentsOf(aside), damaged);
    }

    // What a crash of the machine leaves on the disk: the journal as of its last sync, the
    // log after it gone. The mails of those seconds may have gone out and must say so.
    void machineCrashMarksTheLostSecondsPossiblySent()
    {
        const QString path = m_folder.filePath(QStringLiteral("machine.journal"));
        const QString lost = m_folder.filePath(QStringLiteral("lost.journal"));
        {
            DeliveryJournal journal(path);
            QVERIFY(journal.create(describe(25, numbered(400))));
            // The disk as of the lease renewed for the 17th mail; the lines after it are lost.
            QVERIFY(recordSent(journal, 0, 16));
            for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
                QFile::remove(lost + suffix);
                QVERIFY(QFile::copy(path + suffix, lost + suffix));
            }
            QVERIFY(recordSent(journal, 16, 20));
        }
        setMeta(lost, QStringLiteral("boot"), QStringLiteral("eine frühere Sitzung"));
        DeliveryJournal journal(lost);
        QCOMPARE(journal.open(), Opening::Opened);
        const DeliveryJournal::Contents contents = journal.read();
        QVERIFY(contents.whole);
        int sent = 0;
        for (const DeliveryJournal::Entry &entry : contents.entries) {
            if (entry.state == DeliveryState::Sent)
                QCOMPARE(entry.position, sent++);
        }
        QCOMPARE(sent, 16);
        for (int i = sent; i < 20; ++i)
            QCOMPARE(contents.entries[i].state, DeliveryState::InFlight);
        // Only the mails that could have gone out before the next sync.
        QCOMPARE(contents.entries.last().state, DeliveryState::Pending);
        QVERIFY(journal.markInterrupted());
        const DeliveryJournal::Contents marked = journal.read();
        for (int i = sent; i < 20; ++i) {
            QVERIFY(marked.entries[i].interrupted);
            QCOMPARE(marked.entries[i].state, DeliveryState::Pending);
        }
        QVERIFY(!marked.entries.last().interrupted);
    }

    // A checkpoint by the clock, then the program is killed: both the outcomes before the
    // sync (already in the journal's file) and those after it (in the log) come back.
    void checkpointThenKilled()
    {
        const QString path = m_folder.filePath(QStringLiteral("killed.journal"));
        QProcess *child = startChild(this, {QStringLiteral("--child-killed-after-sync"), path});
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        // The file alone, as after a crash of the machine, holds everything of the sync.
        const QString fileOnly = m_folder.filePath(QStringLiteral("file-only.journal"));
        QVERIFY(QFile::copy(path, fileOnly));
        setMeta(fileOnly, QStringLiteral("boot"), QStringLiteral("eine frühere Sitzung"));
        {
            DeliveryJournal synced(fileOnly);
            QCOMPARE(synced.open(), Opening::Opened);
            const DeliveryJournal::Contents contents = synced.read();
            for (int i = 0; i < 30; ++i)
                QCOMPARE(contents.entries[i].state, DeliveryState::Sent);
            QVERIFY(contents.entries[30].state == DeliveryState::InFlight);
        }

        DeliveryJournal journal(path);
        QCOMPARE(journal.open(), Opening::Opened);
        QVERIFY(!journal.isFinished());
        const DeliveryJournal::Contents contents = journal.read();
        QVERIFY(contents.whole);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(contents.entries[i].reply, QStringLiteral("250 OK %1").arg(i));
        QCOMPARE(contents.entries[40].state, DeliveryState::InFlight);
        QCOMPARE(contents.entries[41].state, DeliveryState::Pending);
        QVERIFY(journal.markInterrupted());
        QVERIFY(journal.read().entries[40].interrupted);
        QVERIFY(!journal.read().entries[41].interrupted);
    }

    void fullDiskStopsTheRun()
    {
        constexpr int kCount = 3000;
        RunServer server;
        if (!server.start())
            QFAIL(qPrintable(server.error()));
        const QString path = m_folder.filePath(QStringLiteral("full.journal"));
        QProcess *child = startChild(
            this, {QStringLiteral("--child-full-disk"), path, QString::number(server.port), QString::number(kCount)});
        QVERIFY(child->waitForFinished(180000));
        const QString said = QString::fromUtf8(child->readAll());
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QVERIFY2(said.contains(QStringLiteral("STOPPED Das Versandjournal konnte nicht geschrieben werden: ")) &&
                     said.contains(QStringLiteral("Datenträger")),
                 qPrintable(said));

        const QStringList delivered = server.delivered();
        QVERIFY2(delivered.size() < kCount, "the disk never filled up");
        DeliveryJournal journal(path);
        QCOMPARE(journal.open(), Opening::Opened);
        QVERIFY(!journal.isFinished());
        const DeliveryJournal::Contents contents = journal.read();
        QVERIFY(contents.whole);
        QStringList inFlight;
        for (const DeliveryJournal::Entry &entry : contents.entries) {
            if (entry.state == DeliveryState::Sent)
                QVERIFY2(delivered.contains(entry.address), qPrintable(entry.address + " recorded but never sent"));
            if (entry.state == DeliveryState::InFlight)
                inFlight << entry.address;
        }
        // The mail that went out unrecorded stays in flight, though space came back.
        for (const QString &address : delivered) {
            const DeliveryJournal::Entry &entry = contents.entries[address.mid(1).section('@', 0, 0).toInt()];
            QVERIFY2(entry.state == DeliveryState::Sent || entry.state == DeliveryState::InFlight,
                     qPrintable(address + " got the mail but waits"));
        }
        QVERIFY(!inFlight.isEmpty());
        qInfo("stopped after %d mails; in flight: %s", int(delivered.size()), qPrintable(inFlight.join(',')));
    }

private:
    QTemporaryDir m_folder;
};

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode.startsWith(QLatin1String("--child-"))) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = app.arguments();
        if (mode == QLatin1String("--child-intruder"))
            return childIntruder(arguments.value(2));
        if (mode == QLatin1String("--child-killed-after-sync"))
            return childKilledAfterSync(arguments.value(2));
        if (mode == QLatin1String("--child-full-disk"))
            return childFullDisk(arguments.value(2), arguments.value(3).toInt(), arguments.value(4).toInt());
        return 2;
    }
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    tst_journal test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_journal.moc"
