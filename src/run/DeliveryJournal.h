#pragma once

#include "run/DeliveryOutcome.h"
#include "run/RunDescription.h"

#include <QList>
#include <QString>
#include <memory>

class QSqlQuery;
struct sqlite3_stmt;

// The record of one mailing run in an SQLite file (write-ahead log, one transaction per
// recorded outcome): what was to be sent, with a hash of each attachment, and what became
// of each recipient. A crash at any moment leaves it readable and tells who got the mail.
// The recipients are written once; outcomes are appended to a log of their own and laid
// over the recipients when the journal is read.
class DeliveryJournal {
public:
    struct Entry {
        int position = 0;
        QString address;
        // The recipient's values of the run's fields (see RunDescription::fieldNames).
        QStringList fields;
        DeliveryState state = DeliveryState::Pending;
        int attempts = 0;
        QString reply;
        // In flight when an earlier run stopped: may have reached its recipient already.
        bool interrupted = false;
    };
    struct Attachment {
        QString path;
        QByteArray sha256; // empty when the file could not be read
    };

    explicit DeliveryJournal(const QString &path = defaultPath());
    ~DeliveryJournal();
    DeliveryJournal(const DeliveryJournal &) = delete;
    DeliveryJournal &operator=(const DeliveryJournal &) = delete;

    // The journal of the program's last run, in the program folder.
    static QString defaultPath();
    QString path() const { return m_path; }
    bool exists() const;

    // Replaces any earlier journal with a new run whose recipients all wait.
    bool create(const RunDescription &description);
    // Opens the journal that is there; false when there is none or it cannot be read.
    bool open();
    void close();
    // Closes and deletes the journal.
    bool discard();

    bool markInFlight(const QList<int> &positions);
    // Records the outcome and marks the next mail in flight, in one transaction.
    bool record(const QList<int> &positions, DeliveryState state, int attempts, const QString &reply,
                const QList<int> &nextInFlight = {});
    // Mails marked in flight that did not go out wait again.
    bool releaseInFlight();
    bool markFinished();
    // Mails in flight when the last run stopped count as interrupted and wait again.
    bool markInterrupted();

    bool isFinished() const;
    // The run as it was started, without its recipients (they are the entries).
    RunDescription description() const;
    QList<Attachment> attachments() const;
    QList<Entry> entries() const;
    QString errorText() const { return m_error; }

    // The SHA-256 of a file's bytes; empty when it cannot be read.
    static QByteArray hashFile(const QString &path);

private:
    // Connects to the file and sets it up; a new file gets its page size first.
    bool connectDatabase(bool fresh);
    bool exec(const QString &statement);
    bool setMeta(const QString &key, const QString &value);
    QString meta(const QString &key) const;
    bool fail(const QString &what);
    bool run(QSqlQuery &query);
    QSqlQuery &statement(std::unique_ptr<QSqlQuery> &slot, const QString &sql);
    // The common case: one recipient per mail, and the next mail goes out at once; one
    // line of the log holds both.
    bool recordLine(int position, DeliveryState state, int attempts, const QString &reply, int next);

    QString m_path;
    QString m_connection;
    QString m_error;
    // Prepared once per open journal: a run records thousands of outcomes.
    std::unique_ptr<QSqlQuery> m_outcomes;
    // The line of one mail's outcome with the next mail in flight, written once per mail:
    // SQLite's own statement on Qt's connection, as Qt's binding and running would cost
    // half as much again as SQLite's whole insert and commit.
    sqlite3_stmt *m_outcomeLine = nullptr;
};
