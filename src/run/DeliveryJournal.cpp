#include "run/DeliveryJournal.h"

#include "platform/ProgramFolder.h"
#include "run/JournalFileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

namespace {

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("brevanto-journal-%1").arg(++counter);
}

const QString kDescription = QStringLiteral("description");
const QString kAttachments = QStringLiteral("attachments");
const QString kFinished = QStringLiteral("finished");

// The positions as a JSON array, for json_each().
QString positionList(const QList<int> &positions)
{
    QString text = QStringLiteral("[");
    for (int position : positions) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += QString::number(position);
    }
    return text + QLatin1Char(']');
}

// A text as a JSON string.
void appendJsonString(QString &json, const QString &text)
{
    json += QLatin1Char('"');
    const auto needsEscape = [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\'; };
    if (std::none_of(text.cbegin(), text.cend(), needsEscape)) {
        json += text;
    } else {
        for (QChar c : text) {
            if (c.unicode() < 0x20) {
                json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                continue;
            }
            if (needsEscape(c))
                json += QLatin1Char('\\');
            json += c;
        }
    }
    json += QLatin1Char('"');
}

// The recipients as one JSON array: each an array of its address and its field values, or
// just its address when the run has no fields (SQLite reads a flat list in half the time).
// Written as text: building JSON objects for a list of ten thousand takes several times as long.
QString recipientRows(const RunDescription &description)
{
    const qsizetype fieldCount = description.fieldNames.size();
    QString json;
    json.reserve(description.recipients.size() * (40 + 12 * fieldCount));
    json += QLatin1Char('[');
    for (qsizetype i = 0; i < description.recipients.size(); ++i) {
        if (i > 0)
            json += QLatin1Char(',');
        if (fieldCount == 0) {
            appendJsonString(json, description.recipients[i]);
            continue;
        }
        json += QLatin1Char('[');
        appendJsonString(json, description.recipients[i]);
        const QStringList values = description.fieldValues.value(i);
        for (qsizetype field = 0; field < fieldCount; ++field) {
            json += QLatin1Char(',');
            appendJsonString(json, values.value(field));
        }
        json += QLatin1Char(']');
    }
    json += QLatin1Char(']');
    return json;
}

// Positions whose latest line in the log marks them in flight, by their own line or as
// the next mail of another's.
QString inFlightPositions()
{
    return QStringLiteral("SELECT position FROM (SELECT position, state, max(seq) FROM "
                          "(SELECT seq, position, state FROM outcomes "
                          "UNION ALL SELECT seq, next, %1 FROM outcomes WHERE next IS NOT NULL) "
                          "GROUP BY position) WHERE state = %1")
        .arg(int(DeliveryState::InFlight));
}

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
    // A file that is no journal (or a damaged one) counts as none.
    if (!connectDatabase(false) ||
        !exec(QStringLiteral("SELECT (SELECT 1 FROM meta LIMIT 1), (SELECT 1 FROM recipients LIMIT 1), "
                             "(SELECT 1 FROM outcomes LIMIT 1)")))
        return false;
    // Journals of earlier versions wrote the next mail in flight as a line of its own.
    const bool hasNext = QSqlDatabase::database(m_connection, false)
                             .record(QStringLiteral("outcomes"))
                             .contains(QStringLiteral("next"));
    return hasNext || exec(QStringLiteral("ALTER TABLE outcomes ADD COLUMN next INTEGER"));
}

bool DeliveryJournal::connectDatabase(bool fresh)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // Opened by URI to go through the journal's own file layer.
    QUrl uri = QUrl::fromLocalFile(m_path);
    uri.setQuery(QStringLiteral("vfs=") + JournalFileSystem::name());
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!db.open())
        return fail(db.lastError().text());
    // Each outcome adds a page to the log, and the log costs by its bytes: the smallest pages
    // SQLite allows keep an outcome short. Until the first mail goes out a new journal holds
    // nothing that a crash of the machine could cost, so setting it up does not wait for the
    // disk (create() turns that on at its end); a crash of the program leaves it whole all
    // the same.
    if (fresh && !(exec(QStringLiteral("PRAGMA page_size=512")) && exec(QStringLiteral("PRAGMA synchronous=OFF"))))
        return false;
    // WAL: a writer never leaves the file half-changed, and a killed process loses at
    // most the transaction it was in. NORMAL sync is safe against a crash of the program;
    // only a power loss could drop the last outcomes. One process at a time uses the
    // journal, so it keeps the lock and spares every transaction the locking calls. Each
    // checkpoint waits for the disk twice, holding the window for as long: with one per
    // 40,000 pages (a log of up to 21 MB, some 35,000 outcomes), a run of ten thousand
    // mails has none before its end.
    return exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) && exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           (fresh || exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) &&
           exec(QStringLiteral("PRAGMA wal_autocheckpoint=40000"));
}

void DeliveryJournal::close()
{
    // The prepared statements belong to the connection and go first.
    sqlite3_finalize(m_outcomeLine);
    m_outcomeLine = nullptr;
    m_outcomes.reset();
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
    if (!connectDatabase(true))
        return false;
    const qsizetype fieldCount = description.fieldNames.size();
    QString fieldColumns;
    QString fieldValues = fieldCount == 0 ? QStringLiteral("value") : QStringLiteral("value->>0");
    for (qsizetype field = 1; field <= fieldCount; ++field) {
        fieldColumns += QStringLiteral(", f%1").arg(field);
        fieldValues += QStringLiteral(", value->>%1").arg(field);
    }
    // Outcomes are only ever appended (a value left NULL keeps the one before): recording
    // one writes the log's last page, not the pages of the recipients. A line may also name
    // the one mail that went out next, marked in flight by the same line.
    if (!exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)")) ||
        !exec(QStringLiteral("CREATE TABLE recipients (position INTEGER PRIMARY KEY, address TEXT NOT NULL, "
                             "interrupted INTEGER NOT NULL DEFAULT 0%1)")
                  .arg(fieldColumns)) ||
        !exec(QStringLiteral("CREATE TABLE outcomes (seq INTEGER PRIMARY KEY, position INTEGER NOT NULL, "
                             "state INTEGER NOT NULL, attempts INTEGER, reply TEXT, next INTEGER)")))
        return false;

    QJsonArray attachments;
    for (const QString &path : description.attachments)
        attachments.append(QJsonObject{{"path", path}, {"sha256", QString::fromLatin1(hashFile(path).toHex())}});
    // The recipients go in as one JSON text: one statement, one value to bind, however
    // long the list.
    const QString rows = recipientRows(description);

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(db.lastError().text());
    bool ok = setMeta(kDescription, QString::fromUtf8(QJsonDocument(description.toJson()).toJson()));
    ok = ok && setMeta(kAttachments, QString::fromUtf8(QJsonDocument(attachments).toJson()));
    if (ok) {
        QSqlQuery insert(db);
        ok = insert.prepare(QStringLiteral("INSERT INTO recipients (position, address%1) "
                                           "SELECT key, %2 FROM json_each(?)")
                                .arg(fieldColumns, fieldValues));
        insert.addBindValue(rows);
        ok = ok && insert.exec();
        if (!ok)
            m_error = insert.lastError().text();
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit())
        return fail(db.lastError().text());
    return exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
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
    // A null text would be stored as NULL, which keeps the reply before.
    const QString replyText = reply.isNull() ? QStringLiteral("") : reply;
    // One statement is one transaction.
    if (positions.size() == 1 && nextInFlight.size() == 1)
        return recordLine(positions.first(), state, attempts, replyText, nextInFlight.first());
    // Values are bound by name: Qt turns each bound position into a name by formatting a
    // string, several times the cost of binding by name.
    static const QString kPosition = QStringLiteral(":position");
    static const QString kState = QStringLiteral(":state");
    static const QString kAttempts = QStringLiteral(":attempts");
    static const QString kReply = QStringLiteral(":reply");
    static const QString kNext = QStringLiteral(":next");
    static const QString sql = QStringLiteral("INSERT INTO outcomes (position, state, attempts, reply) "
                                              "SELECT value, :state, :attempts, :reply FROM json_each(:position) "
                                              "UNION ALL SELECT value, %1, NULL, NULL FROM json_each(:next)")
                                   .arg(int(DeliveryState::InFlight));
    QSqlQuery &query = statement(m_outcomes, sql);
    query.bindValue(kState, int(state));
    query.bindValue(kAttempts, attempts);
    query.bindValue(kReply, replyText);
    query.bindValue(kPosition, positionList(positions));
    query.bindValue(kNext, positionList(nextInFlight));
    return run(query);
}

bool DeliveryJournal::recordLine(int position, DeliveryState state, int attempts, const QString &reply, int next)
{
    if (!m_outcomeLine) {
        // The connection came up through the file layer registered in this program's SQLite
        // library, so Qt's driver uses that same library and its handle is ours to use.
        const QVariant handle = QSqlDatabase::database(m_connection, false).driver()->handle();
        sqlite3 *db = qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.constData())
                                                                  : nullptr;
        if (!db)
            return fail(QStringLiteral("Das Journal ist nicht geöffnet."));
        if (sqlite3_prepare_v3(db, "INSERT INTO outcomes (position, state, attempts, reply, next) VALUES (?, ?, ?, ?, ?)",
                               -1, SQLITE_PREPARE_PERSISTENT, &m_outcomeLine, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_bind_int(m_outcomeLine, 1, position);
    sqlite3_bind_int(m_outcomeLine, 2, int(state));
    sqlite3_bind_int(m_outcomeLine, 3, attempts);
    // Stored as UTF-8: handed over as UTF-16, SQLite would convert it in a buffer of its own.
    const QByteArray replyText = reply.toUtf8();
    sqlite3_bind_text(m_outcomeLine, 4, replyText.constData(), int(replyText.size()), SQLITE_STATIC);
    sqlite3_bind_int(m_outcomeLine, 5, next);
    const bool written = sqlite3_step(m_outcomeLine) == SQLITE_DONE;
    const QString error = written ? QString() : QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_outcomeLine)));
    sqlite3_reset(m_outcomeLine);
    return written || fail(error);
}

bool DeliveryJournal::markInFlight(const QList<int> &positions)
{
    return record({}, DeliveryState::InFlight, 0, QString(), positions);
}

bool DeliveryJournal::releaseInFlight()
{
    return exec(QStringLiteral("INSERT INTO outcomes (position, state) SELECT position, %1 FROM (%2)")
                    .arg(int(DeliveryState::Pending))
                    .arg(inFlightPositions()));
}

bool DeliveryJournal::markInterrupted()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(db.lastError().text());
    if (!exec(
            QStringLiteral("UPDATE recipients SET interrupted = 1 WHERE position IN (%1)").arg(inFlightPositions())) ||
        !releaseInFlight()) {
        db.rollback();
        return false;
    }
    return db.commit() || fail(db.lastError().text());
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
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery recipients(db);
    recipients.setForwardOnly(true);
    if (!recipients.exec(QStringLiteral("SELECT * FROM recipients ORDER BY position")))
        return list;
    // position, address, interrupted, then the fields.
    const int columns = recipients.record().count();
    while (recipients.next()) {
        Entry entry;
        entry.position = recipients.value(0).toInt();
        entry.address = recipients.value(1).toString();
        entry.interrupted = recipients.value(2).toBool();
        for (int column = 3; column < columns; ++column)
            entry.fields << recipients.value(column).toString();
        list.append(entry);
    }
    // The log in the order it was written: the latest line of a recipient tells its state.
    QSqlQuery outcomes(db);
    outcomes.setForwardOnly(true);
    if (!outcomes.exec(QStringLiteral("SELECT position, state, attempts, reply, next FROM outcomes ORDER BY seq")))
        return {};
    // Positions are the recipients' places in the list.
    const auto entryAt = [&list](const QVariant &position) {
        const int index = position.isNull() ? -1 : position.toInt();
        return index >= 0 && index < list.size() ? &list[index] : nullptr;
    };
    while (outcomes.next()) {
        if (Entry *entry = entryAt(outcomes.value(0))) {
            entry->state = DeliveryState(outcomes.value(1).toInt());
            const QVariant attempts = outcomes.value(2);
            if (!attempts.isNull())
                entry->attempts = attempts.toInt();
            const QVariant reply = outcomes.value(3);
            if (!reply.isNull())
                entry->reply = reply.toString();
        }
        if (Entry *next = entryAt(outcomes.value(4)))
            next->state = DeliveryState::InFlight;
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
