#include "run/DeliveryJournal.h"

#include "platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("brevanto-journal-%1").arg(++counter);
}

const QString kDescription = QStringLiteral("description");
const QString kAttachments = QStringLiteral("attachments");
const QString kFinished = QStringLiteral("finished");

} // namespace

DeliveryJournal::DeliveryJournal(const QString &path) : m_path(path), m_connection(newConnectionName())
{}

DeliveryJournal::~DeliveryJournal()
{
    close();
}

QString DeliveryJournal::defaultPath()
{
    return QDir(platform::ProgramFolder()).filePath(QStringLiteral("versand.journal"));
}

bool DeliveryJournal::exists() const
{
    return QFile::exists(m_path);
}

bool DeliveryJournal::fail(const QString &what)
{
    m_error = what;
    return false;
}

bool DeliveryJournal::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(statement))
        return fail(query.lastError().text());
    return true;
}

bool DeliveryJournal::open()
{
    close();
    if (!exists())
        return fail(QStringLiteral("Kein Journal vorhanden."));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        return fail(db.lastError().text());
    // WAL: a writer never leaves the file half-changed, and a killed process loses at
    // most the transaction it was in. NORMAL sync is safe against a crash of the program;
    // only a power loss could drop the last outcomes. One process at a time uses the
    // journal, so it keeps the lock and spares every transaction the locking calls. Each
    // checkpoint waits for the disk twice: with one per 10,000 outcomes instead of one per
    // 1,000 (a log of up to 40 MB), the disk no longer sets the pace of the run.
    return exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) && exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           exec(QStringLiteral("PRAGMA synchronous=NORMAL")) && exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
}

void DeliveryJournal::close()
{
    // The prepared statements belong to the connection and go first.
    m_outcome.reset();
    m_outcomeAndNext.reset();
    m_inFlight.reset();
    m_begin.reset();
    m_commit.reset();
    m_rollback.reset();
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool DeliveryJournal::discard()
{
    close();
    bool removed = true;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(m_path + suffix))
            removed = QFile::remove(m_path + suffix) && removed;
    }
    return removed || fail(QStringLiteral("Das Journal konnte nicht gelöscht werden."));
}

bool DeliveryJournal::create(const RunDescription &description)
{
    if (!discard())
        return false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile touch(m_path);
    if (!touch.open(QIODevice::WriteOnly))
        return fail(touch.errorString());
    touch.close();
    if (!open())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)")) ||
        !exec(QStringLiteral("CREATE TABLE recipients (position INTEGER PRIMARY KEY, address TEXT NOT NULL, "
                             "state INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0, "
                             "reply TEXT NOT NULL DEFAULT '', interrupted INTEGER NOT NULL DEFAULT 0)")))
        return false;

    QJsonArray attachments;
    for (const QString &path : description.attachments)
        attachments.append(QJsonObject{{"path", path}, {"sha256", QString::fromLatin1(hashFile(path).toHex())}});

    if (!db.transaction())
        return fail(db.lastError().text());
    bool ok = setMeta(kDescription, QString::fromUtf8(QJsonDocument(description.toJson()).toJson()));
    ok = ok && setMeta(kAttachments, QString::fromUtf8(QJsonDocument(attachments).toJson()));
    // Some rows per statement: far fewer round trips, while Qt binds a short list quickly.
    constexpr int kRowsPerInsert = 50;
    const QStringList &addresses = description.recipients;
    for (int first = 0; ok && first < addresses.size(); first += kRowsPerInsert) {
        const int rows = int(qMin<qsizetype>(kRowsPerInsert, addresses.size() - first));
        QString sql = QStringLiteral("INSERT INTO recipients (position, address) VALUES ");
        for (int row = 0; row < rows; ++row)
            sql += row ? QStringLiteral(",(?,?)") : QStringLiteral("(?,?)");
        QSqlQuery insert(db);
        ok = insert.prepare(sql);
        for (int row = 0; ok && row < rows; ++row) {
            insert.bindValue(2 * row, first + row);
            insert.bindValue(2 * row + 1, addresses[first + row]);
        }
        ok = ok && insert.exec();
        if (!ok)
            m_error = insert.lastError().text();
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit() || fail(db.lastError().text());
}

bool DeliveryJournal::setMeta(const QString &key, const QString &value)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    return query.exec() || fail(query.lastError().text());
}

QString DeliveryJournal::meta(const QString &key) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

QSqlQuery &DeliveryJournal::statement(std::unique_ptr<QSqlQuery> &slot, const QString &sql)
{
    if (!slot) {
        slot = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        if (!slot->prepare(sql))
            m_error = slot->lastError().text();
    }
    return *slot;
}

bool DeliveryJournal::run(QSqlQuery &query)
{
    return query.exec() || fail(query.lastError().text());
}

bool DeliveryJournal::record(const QList<int> &positions, DeliveryState state, int attempts, const QString &reply,
                             const QList<int> &nextInFlight)
{
    // A null text would be stored as NULL.
    const QString replyText = reply.isNull() ? QStringLiteral("") : reply;
    if (positions.size() == 1 && nextInFlight.size() <= 1) {
        // One statement is one transaction: the common case of one recipient per mail.
        QSqlQuery &query = statement(
            m_outcomeAndNext, QStringLiteral("UPDATE recipients SET "
                                             "state = CASE WHEN position = :done THEN :state ELSE %1 END, "
                                             "attempts = CASE WHEN position = :done THEN :attempts ELSE attempts END, "
                                             "reply = CASE WHEN position = :done THEN :reply ELSE reply END "
                                             "WHERE position IN (:done, :next)")
                                  .arg(int(DeliveryState::InFlight)));
        query.bindValue(QStringLiteral(":done"), positions.first());
        query.bindValue(QStringLiteral(":state"), int(state));
        query.bindValue(QStringLiteral(":attempts"), attempts);
        query.bindValue(QStringLiteral(":reply"), replyText);
        query.bindValue(QStringLiteral(":next"), nextInFlight.isEmpty() ? -1 : nextInFlight.first());
        return run(query);
    }
    if (!run(statement(m_begin, QStringLiteral("BEGIN"))))
        return false;
    QSqlQuery &outcome = statement(
        m_outcome, QStringLiteral("UPDATE recipients SET state = ?, attempts = ?, reply = ? WHERE position = ?"));
    bool ok = true;
    for (int position : positions) {
        outcome.bindValue(0, int(state));
        outcome.bindValue(1, attempts);
        outcome.bindValue(2, replyText);
        outcome.bindValue(3, position);
        ok = ok && run(outcome);
    }
    QSqlQuery &mark = statement(m_inFlight, QStringLiteral("UPDATE recipients SET state = ? WHERE position = ?"));
    for (int position : nextInFlight) {
        mark.bindValue(0, int(DeliveryState::InFlight));
        mark.bindValue(1, position);
        ok = ok && run(mark);
    }
    if (!ok) {
        run(statement(m_rollback, QStringLiteral("ROLLBACK")));
        return false;
    }
    return run(statement(m_commit, QStringLiteral("COMMIT")));
}

bool DeliveryJournal::markInFlight(const QList<int> &positions)
{
    return record({}, DeliveryState::InFlight, 0, QString(), positions);
}

bool DeliveryJournal::releaseInFlight()
{
    return exec(QStringLiteral("UPDATE recipients SET state = %1 WHERE state = %2")
                    .arg(int(DeliveryState::Pending))
                    .arg(int(DeliveryState::InFlight)));
}

bool DeliveryJournal::markInterrupted()
{
    return exec(QStringLiteral("UPDATE recipients SET state = %1, interrupted = 1 WHERE state = %2")
                    .arg(int(DeliveryState::Pending))
                    .arg(int(DeliveryState::InFlight)));
}

bool DeliveryJournal::markFinished()
{
    return setMeta(kFinished, QStringLiteral("1"));
}

bool DeliveryJournal::isFinished() const
{
    return meta(kFinished) == QLatin1String("1");
}

RunDescription DeliveryJournal::description() const
{
    return RunDescription::fromJson(QJsonDocument::fromJson(meta(kDescription).toUtf8()).object());
}

QList<DeliveryJournal::Attachment> DeliveryJournal::attachments() const
{
    QList<Attachment> list;
    for (const QJsonValue &value : QJsonDocument::fromJson(meta(kAttachments).toUtf8()).array()) {
        const QJsonObject object = value.toObject();
        list.append({object["path"].toString(), QByteArray::fromHex(object["sha256"].toString().toLatin1())});
    }
    return list;
}

QList<DeliveryJournal::Entry> DeliveryJournal::entries() const
{
    QList<Entry> list;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT position, address, state, attempts, reply, interrupted FROM recipients "
                                   "ORDER BY position")))
        return list;
    while (query.next()) {
        Entry entry;
        entry.position = query.value(0).toInt();
        entry.address = query.value(1).toString();
        entry.state = DeliveryState(query.value(2).toInt());
        entry.attempts = query.value(3).toInt();
        entry.reply = query.value(4).toString();
        entry.interrupted = query.value(5).toBool();
        list.append(entry);
    }
    return list;
}

QByteArray DeliveryJournal::hashFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}
