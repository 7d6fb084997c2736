#include "run/DeliveryJournal.h"

#include "platform/Clock.h"
#include "run/MailIdentity.h"
#include "platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>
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
const QString kRecipientCount = QStringLiteral("recipients");
// The machine's boot the journal was last written in, and how far the run may have gone
// before its next sync.
const QString kBoot = QStringLiteral("boot");
const QString kLease = QStringLiteral("lease");
// A run that waits for the server's sending limit: until when, and why.
const QString kPause = QStringLiteral("pause");
const QString kRunId = QStringLiteral("run");

// Each outcome adds a page to the log: small pages keep it short, and pages that hold a few
// dozen outcomes spare most outcomes a second page for a split.
constexpr int kPageSize = 1024;
// The log's layout (a header, then frames of a header and a page), to see a log cut short.
constexpr qint64 kLogHeader = 32;
constexpr qint64 kFrameHeader = 24;
// Outcomes reach the disk at most this long after they were recorded.
constexpr int kSyncIntervalMs = 2000;
// Mails that may go out between two syncs, at the least: twice as many as in the last
// interval, so that a fast run does not wait for the disk after every few mails.
constexpr int kMinLease = 16;

// SQLite's primary result codes the journal tells apart.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    Auth = 23,
    NotADatabase = 26
};

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

QString describe(const QSqlError &error)
{
    QString what;
    switch (primaryCode(error)) {
    case Full:
        what = QStringLiteral("Der Datenträger ist voll");
        break;
    case IoError:
        what = QStringLiteral("Lese- oder Schreibfehler auf dem Datenträger");
        break;
    case Corrupt:
    case NotADatabase:
        what = QStringLiteral("Die Datei ist beschädigt oder kein Versandjournal");
        break;
    case Busy:
    case Locked:
        what = QStringLiteral("Die Datei wird von einem anderen Programm benutzt");
        break;
    case ReadOnly:
    case Auth:
        what = QStringLiteral("Die Datei darf nicht geschrieben werden");
        break;
    case CantOpen:
        what = QStringLiteral("Die Datei kann nicht geöffnet werden");
        break;
    default:
        what = QStringLiteral("Fehler der Datenbank");
        break;
    }
    return what + QStringLiteral(" (") + error.text() + QLatin1Char(')');
}

DeliveryJournal::Opening openingAfter(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case Corrupt:
    case NotADatabase:
        return DeliveryJournal::Opening::Damaged;
    case Busy:
    case Locked:
        return DeliveryJournal::Opening::InUse;
    default:
        return DeliveryJournal::Opening::Failed;
    }
}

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

QString bootId()
{
    return QString::fromLatin1(QSysInfo::bootUniqueId());
}

} // namespace

DeliveryJournal::DeliveryJournal(const QString &path)
    : m_path(path), m_connection(newConnectionName()), m_lock(path + QStringLiteral(".lock"))
{
    // A lock is stale only when its process is gone, however long a run takes.
    m_lock.setStaleLockTime(0);
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncIntervalMs);
    QObject::connect(&m_syncTimer, &QTimer::timeout, &m_syncTimer, [this] {
        // The run learns of it at its next outcome and stops.
        if (!sync())
            m_syncError = m_error;
    });
}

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

bool DeliveryJournal::fail(const QString &what) const
{
    m_error = what;
    m_sqlError = QSqlError();
    return false;
}

bool DeliveryJournal::failWith(const QSqlError &error) const
{
    fail(describe(error));
    m_sqlError = error;
    return false;
}

bool DeliveryJournal::exec(const QString &statement) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    return query.exec(statement) || failWith(query.lastError());
}

bool DeliveryJournal::lock()
{
    if (m_lock.isLocked())
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_lock.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &application))
        return fail(QStringLiteral("Brevanto versendet bereits mit diesem Journal (Prozess %1). Bitte warten Sie, "
                                   "bis dieser Versand beendet ist.")
                        .arg(pid));
    if (m_lock.error() == QLockFile::LockFailedError)
        return fail(QStringLiteral("Brevanto versendet bereits mit diesem Journal. Bitte warten Sie, bis dieser "
                                   "Versand beendet ist."));
    return fail(QStringLiteral("Die Sperrdatei des Versandjournals kann nicht angelegt werden: ") + m_lock.fileName());
}

DeliveryJournal::Opening DeliveryJournal::open()
{
    close();
    if (!exists()) {
        fail(QStringLiteral("Kein Journal vorhanden."));
        return Opening::Absent;
    }
    if (!lock())
        return m_lock.error() == QLockFile::LockFailedError ? Opening::InUse : Opening::Failed;
    const Opening opening = openDatabase();
    // A damaged journal stays open, so that what can be read of it is not lost.
    if (opening != Opening::Opened && opening != Opening::Damaged)
        close();
    return opening;
}

DeliveryJournal::Opening DeliveryJournal::openDatabase()
{
    const qint64 logSize = QFileInfo(m_path + QStringLiteral("-wal")).size();
    if (!connectDatabase(false))
        return openingAfter(m_sqlError);
    // Every page is looked at once: a damaged one must show now, not as a shorter list.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next()) {
        failWith(check.lastError());
        return openingAfter(check.lastError());
    }
    if (check.value(0).toString() != QLatin1String("ok")) {
        fail(QStringLiteral("Teile der Datei sind unlesbar: ") + check.value(0).toString().simplified());
        return Opening::Damaged;
    }
    check.finish();
    const QSqlRecord outcomes = db.record(QStringLiteral("outcomes"));
    const std::optional<QString> description = meta(kDescription);
    if (outcomes.isEmpty() || db.record(QStringLiteral("recipients")).isEmpty() || !description ||
        !QJsonDocument::fromJson(description->toUtf8()).isObject()) {
        fail(QStringLiteral("Die Datei ist kein vollständiges Versandjournal"));
        return Opening::Damaged;
    }
    // A log cut in the middle of a frame has lost lines, and how many is not known.
    QSqlQuery pageSize(db);
    m_logCut = logSize > kLogHeader && pageSize.exec(QStringLiteral("PRAGMA page_size")) && pageSize.next() &&
               (logSize - kLogHeader) % (kFrameHeader + pageSize.value(0).toInt()) != 0;
    if (m_logCut) {
        fail(QStringLiteral("Das Protokoll des Journals ist abgeschnitten, seine letzten Einträge fehlen"));
        return Opening::Damaged;
    }
    // After a crash of the machine (a new boot) the log may lack the lines after its last sync.
    const QString boot = bootId();
    m_lease = meta(kLease).value_or(QString()).toInt();
    m_linesMayBeLost = boot.isEmpty() || meta(kBoot).value_or(QString()) != boot;
    // Journals of earlier versions wrote the next mail in flight as a line of its own, and
    // did not note when a mail went out.
    if (!outcomes.contains(QStringLiteral("next")) &&
        !exec(QStringLiteral("ALTER TABLE outcomes ADD COLUMN next INTEGER")))
        return Opening::Failed;
    if (!outcomes.contains(QStringLiteral("at")) && !exec(QStringLiteral("ALTER TABLE outcomes ADD COLUMN at INTEGER")))
        return Opening::Failed;
    if (!createReportTables())
        return Opening::Failed;
    const std::optional<QString> runId = meta(kRunId);
    if (!runId || (runId->isEmpty() && !setMeta(kRunId, QString::fromLatin1(MailIdentity::newRunId()))))
        return Opening::Failed;
    return Opening::Opened;
}

bool DeliveryJournal::connectDatabase(bool fresh)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        return failWith(db.lastError());
    if (fresh && !exec(QStringLiteral("PRAGMA page_size=%1").arg(kPageSize)))
        return false;
    // WAL: a writer never leaves the file half-changed, and a killed process loses at most
    // the transaction it was in. One process at a time has the journal (the lock file), so
    // SQLite keeps its lock too and spares every transaction the locking calls. A new
    // journal is written with a full sync: its list must be on the disk before the first
    // mail goes out. After that a transaction does not wait for the disk (NORMAL): sync()
    // makes the log durable every few seconds and before the mails of a new lease go out,
    // and checkpoints come only with it.
    return exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) && exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
           exec(fresh ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL")) &&
           exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

void DeliveryJournal::close()
{
    closeDatabase();
    if (m_lock.isLocked())
        m_lock.unlock();
}

void DeliveryJournal::closeDatabase()
{
    m_syncTimer.stop();
    // The prepared statements belong to the connection and go first.
    m_outcomeLine.reset();
    m_outcomes.reset();
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_syncError.clear();
    m_logCut = false;
    m_linesMayBeLost = false;
    m_lease = 0;
    m_highest = -1;
    m_sinceSync = 0;
}

bool DeliveryJournal::discard()
{
    closeDatabase();
    // Only the process that holds the lock may delete the journal.
    if (!lock())
        return false;
    bool removed = true;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(m_path + suffix))
            removed = QFile::remove(m_path + suffix) && removed;
    }
    return removed || fail(QStringLiteral("Das Journal konnte nicht gelöscht werden."));
}

QString DeliveryJournal::setAside()
{
    if (!lock())
        return {};
    const QString aside = m_path + QStringLiteral(".beschädigt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Moved while still open: closing then folds what SQLite could read of the log into the
    // moved file, and the log itself, under its new name, stays as it was.
    if (!QFile::rename(m_path, aside)) {
        fail(QStringLiteral("die Datei lässt sich nicht umbenennen"));
        return {};
    }
    const QString log = m_path + QStringLiteral("-wal");
    if (QFile::exists(log) && !QFile::rename(log, aside + QStringLiteral("-wal"))) {
        QFile::rename(aside, m_path);
        fail(QStringLiteral("die Datei lässt sich nicht umbenennen"));
        return {};
    }
    closeDatabase();
    QFile::remove(m_path + QStringLiteral("-shm"));
    return aside;
}

bool DeliveryJournal::create(const RunDescription &description)
{
    if (!discard())
        return false;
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
    // the one mail that went out next, marked in flight by the same line. Every mark in flight
    // notes its time: the server's sending limits count what went out, also before a crash.
    if (!exec(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)")) ||
        !exec(QStringLiteral("CREATE TABLE recipients (position INTEGER PRIMARY KEY, address TEXT NOT NULL, "
                             "interrupted INTEGER NOT NULL DEFAULT 0%1)")
                  .arg(fieldColumns)) ||
        !exec(QStringLiteral("CREATE TABLE outcomes (seq INTEGER PRIMARY KEY, position INTEGER NOT NULL, "
                             "state INTEGER NOT NULL, attempts INTEGER, reply TEXT, next INTEGER, at INTEGER)")) ||
        !createReportTables())
        return false;

    QJsonArray attachments;
    for (const QString &path : description.attachments)
        attachments.append(QJsonObject{{"path", path}, {"sha256", QString::fromLatin1(hashFile(path).toHex())}});
    // The recipients go in as one JSON text: one statement, one value to bind, however
    // long the list.
    const QString rows = recipientRows(description);

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return failWith(db.lastError());
    bool ok = setMeta(kDescription, QString::fromUtf8(QJsonDocument(description.toJson()).toJson())) &&
              setMeta(kAttachments, QString::fromUtf8(QJsonDocument(attachments).toJson())) &&
              setMeta(kRecipientCount, QString::number(description.recipients.size())) && setMeta(kBoot, bootId()) &&
              setMeta(kRunId, QString::fromLatin1(MailIdentity::newRunId()));
    if (ok) {
        QSqlQuery insert(db);
        ok = insert.prepare(QStringLiteral("INSERT INTO recipients (position, address%1) "
                                           "SELECT key, %2 FROM json_each(?)")
                                .arg(fieldColumns, fieldValues));
        insert.addBindValue(rows);
        ok = (ok && insert.exec()) || failWith(insert.lastError());
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit())
        return failWith(db.lastError());
    return exec(QStringLiteral("PRAGMA synchronous=NORMAL")) && sync();
}

bool DeliveryJournal::setMeta(const QString &key, const QString &value)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    query.addBindValue(key);
    query.addBindValue(value);
    return query.exec() || failWith(query.lastError());
}

std::optional<QString> DeliveryJournal::meta(const QString &key) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec()) {
        failWith(query.lastError());
        return std::nullopt;
    }
    if (query.next())
        return query.value(0).toString();
    if (query.lastError().isValid()) {
        failWith(query.lastError());
        return std::nullopt;
    }
    return QString();
}

bool DeliveryJournal::sync()
{
    m_syncTimer.stop();
    m_lease = m_highest + 1 + qMax(kMinLease, 2 * m_sinceSync);
    m_sinceSync = 0;
    // In WAL mode with NORMAL sync a checkpoint waits for the log to reach the disk, then
    // for the journal itself; the log begins anew after it.
    QSqlQuery checkpoint(QSqlDatabase::database(m_connection, false));
    if (!setMeta(kLease, QString::number(m_lease)))
        return false;
    if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !checkpoint.next())
        return failWith(checkpoint.lastError());
    return checkpoint.value(0).toInt() == 0 ||
           fail(QStringLiteral("Der Abgleich mit dem Datenträger ist nicht gelungen"));
}

QSqlQuery &DeliveryJournal::prepared(std::unique_ptr<QSqlQuery> &slot, const QString &sql)
{
    if (!slot) {
        slot = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        slot->prepare(sql);
    }
    return *slot;
}

void DeliveryJournal::noteWritten()
{
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

bool DeliveryJournal::record(const QList<int> &positions, DeliveryState state, int attempts, const QString &reply,
                             const QList<int> &nextInFlight)
{
    // Outcomes that cannot reach the disk must not let the run go on.
    if (!m_syncError.isEmpty())
        return fail(m_syncError);
    m_sinceSync += int(positions.size());
    for (int position : nextInFlight)
        m_highest = qMax(m_highest, position);
    // The next mail goes out only once the lease that covers it is on the disk.
    if (m_highest >= m_lease && !sync())
        return false;
    // A null text would be stored as NULL, which keeps the reply before.
    const QString replyText = reply.isNull() ? QStringLiteral("") : reply;
    // One statement is one transaction. The common case, one mail after another, is one
    // line: the outcome, and the next mail in flight.
    const bool oneLine = positions.size() == 1 && nextInFlight.size() == 1;
    QSqlQuery &query =
        oneLine
            ? prepared(m_outcomeLine, QStringLiteral("INSERT INTO outcomes (position, state, attempts, reply, next, "
                                                     "at) VALUES (?, ?, ?, ?, ?, ?)"))
            : prepared(m_outcomes, QStringLiteral("INSERT INTO outcomes (position, state, attempts, reply, at) "
                                                  "SELECT value, ?, ?, ?, NULL FROM json_each(?) "
                                                  "UNION ALL SELECT value, %1, NULL, NULL, ? FROM json_each(?)")
                                       .arg(int(DeliveryState::InFlight)));
    const qint64 now = platform::currentDateTime().toMSecsSinceEpoch();
    if (oneLine) {
        query.bindValue(0, positions.first());
        query.bindValue(1, int(state));
        query.bindValue(2, attempts);
        query.bindValue(3, replyText);
        query.bindValue(4, nextInFlight.first());
        query.bindValue(5, now);
    } else {
        query.bindValue(0, int(state));
        query.bindValue(1, attempts);
        query.bindValue(2, replyText);
        query.bindValue(3, positionList(positions));
        query.bindValue(4, now);
        query.bindValue(5, positionList(nextInFlight));
    }
    if (!query.exec())
        return failWith(query.lastError());
    noteWritten();
    return true;
}

bool DeliveryJournal::markInFlight(const QList<int> &positions)
{
    return record({}, DeliveryState::InFlight, 0, QString(), positions);
}

bool DeliveryJournal::releaseInFlight(const QList<int> &positions)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT INTO outcomes (position, state) SELECT value, %1 FROM json_each(?)")
                      .arg(int(DeliveryState::Pending)));
    query.addBindValue(positionList(positions));
    if (!query.exec())
        return failWith(query.lastError());
    noteWritten();
    return true;
}

bool DeliveryJournal::markInterrupted()
{
    const Contents contents = read();
    if (!contents.whole)
        return false;
    QList<int> inFlight;
    for (const Entry &entry : contents.entries) {
        if (entry.state == DeliveryState::InFlight)
            inFlight << entry.position;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return failWith(db.lastError());
    QSqlQuery mark(db);
    mark.prepare(QStringLiteral("UPDATE recipients SET interrupted = 1 WHERE position IN "
                                "(SELECT value FROM json_each(?))"));
    mark.addBindValue(positionList(inFlight));
    if (!(mark.exec() || failWith(mark.lastError())) || !releaseInFlight(inFlight) || !setMeta(kBoot, bootId())) {
        db.rollback();
        return false;
    }
    if (!db.commit())
        return failWith(db.lastError());
    // What the lease said is now written down for each of its mails.
    m_linesMayBeLost = false;
    return sync();
}

bool DeliveryJournal::markFinished()
{
    return setMeta(kFinished, QStringLiteral("1")) && sync();
}

QList<RateWindow::Handover> DeliveryJournal::handovers(qint64 sinceMs) const
{
    QList<RateWindow::Handover> list;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT at, count(*) FROM outcomes WHERE at > ? GROUP BY at ORDER BY at"));
    query.addBindValue(sinceMs);
    if (!query.exec()) {
        failWith(query.lastError());
        return {};
    }
    while (query.next())
        list.append({query.value(0).toLongLong(), query.value(1).toInt()});
    if (query.lastError().isValid())
        failWith(query.lastError());
    return list;
}

bool DeliveryJournal::setPause(const Pause &pause)
{
    const QString value =
        pause.until.isValid()
            ? QString::fromUtf8(QJsonDocument(QJsonObject{{"until", pause.until.toMSecsSinceEpoch()},
                                                          {"reason", pause.reason}})
                                    .toJson(QJsonDocument::Compact))
            : QString();
    if (!setMeta(kPause, value))
        return false;
    noteWritten();
    return true;
}

DeliveryJournal::Pause DeliveryJournal::pause() const
{
    const QJsonObject json = QJsonDocument::fromJson(meta(kPause).value_or(QString()).toUtf8()).object();
    if (json.isEmpty())
        return {};
    return {QDateTime::fromMSecsSinceEpoch(json["until"].toInteger()), json["reason"].toString()};
}

QByteArray DeliveryJournal::runId() const
{
    return meta(kRunId).value_or(QString()).toLatin1();
}

bool DeliveryJournal::isFinished() const
{
    return meta(kFinished) == QLatin1String("1");
}

RunDescription DeliveryJournal::description() const
{
    return RunDescription::fromJson(QJsonDocument::fromJson(meta(kDescription).value_or(QString()).toUtf8()).object());
}

QList<DeliveryJournal::Attachment> DeliveryJournal::attachments() const
{
    QList<Attachment> list;
    for (const QJsonValue &value : QJsonDocument::fromJson(meta(kAttachments).value_or(QString()).toUtf8()).array()) {
        const QJsonObject object = value.toObject();
        list.append({object["path"].toString(), QByteArray::fromHex(object["sha256"].toString().toLatin1())});
    }
    return list;
}

DeliveryJournal::Contents DeliveryJournal::read() const
{
    Contents contents;
    QList<Entry> &list = contents.entries;
    const std::optional<QString> count = meta(kRecipientCount);
    contents.recipientCount = count && !count->isEmpty() ? count->toInt() : -1;
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery recipients(db);
    recipients.setForwardOnly(true);
    if (!recipients.exec(QStringLiteral("SELECT * FROM recipients ORDER BY position"))) {
        failWith(recipients.lastError());
        return contents;
    }
    // position, address, interrupted, then the fields.
    const int columns = recipients.record().count();
    // Positions are the recipients' places in the list: a gap is a lost recipient.
    bool recipientsWhole = true;
    while (recipientsWhole && recipients.next()) {
        Entry entry;
        entry.position = recipients.value(0).toInt();
        entry.address = recipients.value(1).toString();
        entry.interrupted = recipients.value(2).toBool();
        for (int column = 3; column < columns; ++column)
            entry.fields << recipients.value(column).toString();
        recipientsWhole = entry.position == list.size() || fail(QStringLiteral("Im Versandjournal fehlen Empfänger"));
        if (recipientsWhole)
            list.append(entry);
    }
    if (recipients.lastError().isValid())
        recipientsWhole = failWith(recipients.lastError());
    if (recipientsWhole && contents.recipientCount >= 0 && list.size() != contents.recipientCount)
        recipientsWhole = fail(QStringLiteral("Das Versandjournal enthält nur %1 von %2 Empfängern")
                                   .arg(list.size())
                                   .arg(contents.recipientCount));

    // The log in the order it was written: the latest line of a recipient tells its state.
    QSqlQuery outcomes(db);
    outcomes.setForwardOnly(true);
    bool outcomesWhole =
        outcomes.exec(QStringLiteral("SELECT position, state, attempts, reply, next FROM outcomes ORDER BY seq")) ||
        failWith(outcomes.lastError());
    const auto entryAt = [&list](const QVariant &position) {
        const int index = position.isNull() ? -1 : position.toInt();
        return index >= 0 && index < list.size() ? &list[index] : nullptr;
    };
    while (outcomesWhole && outcomes.next()) {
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
    if (outcomes.lastError().isValid())
        outcomesWhole = failWith(outcomes.lastError());
    if (m_logCut)
        outcomesWhole = fail(QStringLiteral("Das Protokoll des Journals ist abgeschnitten, seine letzten Einträge "
                                            "fehlen"));

    for (Entry &entry : list) {
        if (isFinal(entry.state))
            continue;
        // Lines after the break are not known: this mail may have any outcome.
        if (!outcomesWhole)
            entry.state = DeliveryState::Unknown;
        // Lost lines: the mail may have gone out in the seconds before the crash.
        else if (m_linesMayBeLost && entry.position < m_lease)
            entry.state = DeliveryState::InFlight;
    }
    contents.whole = recipientsWhole && outcomesWhole;
    return contents;
}

QByteArray DeliveryJournal::hashFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}
