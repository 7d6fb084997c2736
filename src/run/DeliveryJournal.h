#pragma once

#include "bounce/DeliveryReport.h"
#include "run/DeliveryOutcome.h"
#include "run/RateWindow.h"
#include "run/RunDescription.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QLockFile>
#include <QSqlError>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QSqlQuery;

// The record of one mailing run in an SQLite file (write-ahead log, one transaction per
// recorded outcome): what was to be sent, with a hash of each attachment, and what became
// of each recipient. A crash of the program at any moment leaves it readable and tells who
// got the mail; a crash of the machine costs at most the last few seconds, and the mails of
// those seconds count as possibly sent. The recipients are written once; outcomes are
// appended to a log of their own and laid over the recipients when the journal is read.
//
// One process at a time: a lock file beside the journal is held while it is open, and a
// journal that is in use, damaged or unreadable is reported as such, never as absent.
class DeliveryJournal {
public:
    enum class Opening {
        Opened,
        Absent,
        InUse,   // another Brevanto has it open; errorText() says which
        Damaged, // not a journal, or parts of it cannot be read; read() gives what can be
        Failed,  // could not be opened for another reason (rights, the disk); see errorText()
    };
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
    // A run that waits until the server's sending limit lets it go on.
    struct Pause {
        QDateTime until; // invalid: the run is not paused
        QString reason;
    };
    // A recipient's mail that came back, or a refusal at RCPT that names the address gone.
    struct Bounce {
        int position = -1;
        QString address;
        QDateTime at;
        BounceClass bounceClass = BounceClass::Hard;
        QString status;
        QString text;
    };
    // A delivery report read from the sender's mailbox: the bounces it gave, or why it could
    // not be matched to the run's recipients.
    struct ReadReport {
        QByteArray key; // the report's Message-ID, else the mailbox's key for it
        QDateTime at;
        QList<Bounce> bounces;
        QString unmatched; // empty when the report was matched
        QString summary;   // what the report said, for the list of unmatched reports
    };
    struct Attachment {
        QString path;
        QByteArray sha256; // empty when the file could not be read
    };
    struct Contents {
        // Every recipient that could be read, in list order.
        QList<Entry> entries;
        // How many recipients the run started with; -1 when that could not be read.
        int recipientCount = -1;
        // False when a read stopped at an error: recipients beyond it are missing and the
        // state of those without a final outcome is Unknown.
        bool whole = false;
    };

    explicit DeliveryJournal(const QString &path = defaultPath());
    ~DeliveryJournal();
    DeliveryJournal(const DeliveryJournal &) = delete;
    DeliveryJournal &operator=(const DeliveryJournal &) = delete;

    // The journal of the program's last run, in the program folder.
    static QString defaultPath();
    QString path() const { return m_path; }
    bool exists() const;

    // Replaces any earlier journal with a new run whose recipients all wait; the list is on
    // the disk when this returns.
    bool create(const RunDescription &description);
    Opening open();
    // Closes the journal and lets another process have it.
    void close();
    // Closes and deletes the journal.
    bool discard();
    // Keeps a damaged journal under a dated name beside it, so that nothing of it is lost and
    // a new run can start. Returns the new path; empty when it could not be moved.
    QString setAside();

    // Marks the mail in flight, noting the time: it goes out now.
    bool markInFlight(const QList<int> &positions);
    // Records the outcome and marks the next mail in flight, in one transaction.
    bool record(const QList<int> &positions, DeliveryState state, int attempts, const QString &reply,
                const QList<int> &nextInFlight = {});
    // These mails were marked in flight but did not go out: they wait again.
    bool releaseInFlight(const QList<int> &positions);
    bool markFinished();
    // Keeps the pause with the run; an invalid `until` ends it.
    bool setPause(const Pause &pause);
    Pause pause() const;
    // How many recipients each mark in flight after `sinceMs` handed to the server, oldest
    // first: what the sending limits have to count of the run so far.
    QList<RateWindow::Handover> handovers(qint64 sinceMs) const;
    // Mails in flight when the last run stopped count as interrupted and wait again.
    bool markInterrupted();

    bool isFinished() const;
    // The run's own mark, in each mail's Message-ID and run header.
    QByteArray runId() const;
    // Keeps what the reports read from the mailbox said, all of them in one transaction.
    bool recordReports(const QList<ReadReport> &reports);
    // The keys of reports recorded before: read again, they are left alone. Nothing when
    // they could not be read (errorText()), as for the two below.
    std::optional<QSet<QByteArray>> knownReports() const;
    std::optional<QList<Bounce>> bounces() const;
    // Reports that could not be matched, with their reasons.
    std::optional<QList<ReadReport>> unmatchedReports() const;
    // The run as it was started, without its recipients (they are the entries).
    RunDescription description() const;
    QList<Attachment> attachments() const;
    Contents read() const;
    QString errorText() const { return m_error; }

    // The SHA-256 of a file's bytes; empty when it cannot be read.
    static QByteArray hashFile(const QString &path);

private:
    bool lock();
    // Closes the connection and keeps the lock.
    void closeDatabase();
    // Connects to the file and sets it up; a new file gets its page size first.
    bool connectDatabase(bool fresh);
    Opening openDatabase();
    bool exec(const QString &statement) const;
    // The tables of the bounces, which journals of earlier versions lack.
    bool createReportTables() const;
    bool setMeta(const QString &key, const QString &value);
    // Empty for a key that is not there; nothing when it could not be read.
    std::optional<QString> meta(const QString &key) const;
    bool fail(const QString &what) const;
    bool failWith(const QSqlError &error) const;
    // Makes everything written so far survive a crash of the machine, and lets the run go on
    // with the next mails, which a lost log would count as possibly sent.
    bool sync();
    void noteWritten();
    QSqlQuery &prepared(std::unique_ptr<QSqlQuery> &slot, const QString &sql);

    QString m_path;
    QString m_connection;
    QLockFile m_lock;
    mutable QString m_error;
    // The database's error behind m_error, if any: it tells damage from other failures.
    mutable QSqlError m_sqlError;
    // Prepared once per open journal: a run records thousands of outcomes.
    std::unique_ptr<QSqlQuery> m_outcomeLine;
    std::unique_ptr<QSqlQuery> m_outcomes;
    // The log may lack lines that were written (the machine went down, or the log is cut):
    // mails of the lease without an outcome count as possibly sent.
    bool m_linesMayBeLost = false;
    bool m_logCut = false;
    // Mails below this position may go out before the next sync; on the disk as "lease".
    int m_lease = 0;
    int m_highest = -1;
    int m_sinceSync = 0;
    QTimer m_syncTimer;
    QString m_syncError;
};
