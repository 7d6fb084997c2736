/*
 * Keeps the delivery reports read from the sender's mailbox in two tables: one row per report,
 * keyed by its key, and its bounces in a second table that refers back to that key. recordReports
 * writes a whole batch in one transaction and skips reports already stored. knownReports, bounces
 * and unmatchedReports read the tables back, and each returns nothing and sets the error text when
 * the database fails partway.
 */
#include "run/DeliveryJournal.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

// The delivery reports read from the sender's mailbox, kept beside the run they belong to:
// each report once, with the bounces it gave or why it matched no recipient.

bool DeliveryJournal::createReportTables() const
{
    // IF NOT EXISTS lets this run again on a journal that already has both tables. bounces.report
    // holds a reports key, but no constraint ties the two tables together.
    return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reports (key BLOB PRIMARY KEY, at INTEGER, "
                               "unmatched TEXT, summary TEXT)")) &&
           exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bounces (report BLOB NOT NULL, position INTEGER NOT NULL, "
                               "address TEXT, at INTEGER, class INTEGER, status TEXT, text TEXT)"));
}

bool DeliveryJournal::recordReports(const QList<ReadReport> &reports)
{
    // Takes the journal's connection without asking it to open again.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return failWith(db.lastError());
    QSqlQuery report(db);
    QSqlQuery bounce(db);
    // If either prepare fails, the error recorded is the report query's when it has one, otherwise
    // the bounce query's.
    bool ok = (report.prepare(QStringLiteral("INSERT OR IGNORE INTO reports (key, at, unmatched, summary) "
                                             "VALUES (?, ?, ?, ?)")) &&
               bounce.prepare(QStringLiteral("INSERT INTO bounces (report, position, address, at, class, status, "
                                             "text) VALUES (?, ?, ?, ?, ?, ?, ?)"))) ||
              failWith(report.lastError().isValid() ? report.lastError() : bounce.lastError());
    for (const ReadReport &read : reports) {
        if (!ok)
            break;
        // An invalid time is stored as NULL, and the readers leave `at` invalid when they find
        // NULL.
        const QVariant at = read.at.isValid() ? QVariant(read.at.toMSecsSinceEpoch()) : QVariant();
        report.bindValue(0, read.key);
        report.bindValue(1, at);
        // An empty reason becomes NULL, so unmatchedReports, which selects `unmatched IS NOT
        // NULL`, leaves matched reports out.
        report.bindValue(2, read.unmatched.isEmpty() ? QVariant() : QVariant(read.unmatched));
        report.bindValue(3, read.summary);
        ok = report.exec() || failWith(report.lastError());
        // A report read twice gives its bounces once.
        if (!ok || report.numRowsAffected() == 0)
            continue;
        for (const Bounce &b : read.bounces) {
            bounce.bindValue(0, read.key);
            bounce.bindValue(1, b.position);
            bounce.bindValue(2, b.address);
            // A bounce without a time of its own takes the report's time, which may itself be
            // NULL.
            bounce.bindValue(3, b.at.isValid() ? QVariant(b.at.toMSecsSinceEpoch()) : at);
            bounce.bindValue(4, int(b.bounceClass));
            bounce.bindValue(5, b.status);
            bounce.bindValue(6, b.text);
            // The first failure ends this inner loop, and the `!ok` test at the top of the outer
            // loop then ends that one.
            if (!(ok = bounce.exec() || failWith(bounce.lastError())))
                break;
        }
    }
    // Any failure rolls back the whole batch, so no report is kept without its bounces. The same
    // reports then count as unknown and can be recorded on a later read.
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit() || failWith(db.lastError());
}

std::optional<QSet<QByteArray>> DeliveryJournal::knownReports() const
{
    QSet<QByteArray> keys;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT key FROM reports"))) {
        failWith(query.lastError());
        return std::nullopt;
    }
    while (query.next())
        keys.insert(query.value(0).toByteArray());
    // When next() returns false it may mean an error rather than the end of the rows. The error
    // check tells the two apart, so a partial set is never returned as whole.
    if (query.lastError().isValid()) {
        failWith(query.lastError());
        return std::nullopt;
    }
    return keys;
}

std::optional<QList<DeliveryJournal::Bounce>> DeliveryJournal::bounces() const
{
    QList<Bounce> list;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // Ordering by rowid returns the bounces in the order they were recorded.
    if (!query.exec(QStringLiteral("SELECT position, address, at, class, status, text FROM bounces ORDER BY rowid"))) {
        failWith(query.lastError());
        return std::nullopt;
    }
    while (query.next()) {
        Bounce b;
        b.position = query.value(0).toInt();
        b.address = query.value(1).toString();
        if (!query.value(2).isNull())
            b.at = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong());
        // The class is stored as the enum's integer and is cast back here unchecked.
        b.bounceClass = BounceClass(query.value(3).toInt());
        b.status = query.value(4).toString();
        b.text = query.value(5).toString();
        list.append(b);
    }
    if (query.lastError().isValid()) {
        failWith(query.lastError());
        return std::nullopt;
    }
    return list;
}

std::optional<QList<DeliveryJournal::ReadReport>> DeliveryJournal::unmatchedReports() const
{
    QList<ReadReport> list;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    // Only unmatched reports are selected, and their bounces are not loaded, so each r.bounces
    // stays empty.
    if (!query.exec(QStringLiteral("SELECT key, at, unmatched, summary FROM reports WHERE unmatched IS NOT NULL "
                                   "ORDER BY rowid"))) {
        failWith(query.lastError());
        return std::nullopt;
    }
    while (query.next()) {
        ReadReport r;
        r.key = query.value(0).toByteArray();
        if (!query.value(1).isNull())
            r.at = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong());
        r.unmatched = query.value(2).toString();
        r.summary = query.value(3).toString();
        list.append(r);
    }
    if (query.lastError().isValid()) {
        failWith(query.lastError());
        return std::nullopt;
    }
    return list;
}
