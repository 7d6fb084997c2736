#pragma once

#include "mail/PreparedMailing.h"
#include "run/DeliveryJournal.h"
#include "run/PersonalPdfs.h"
#include "run/Personalization.h"
#include "run/RateWindow.h"
#include "run/RunDescription.h"
#include "run/SendWorker.h"
#include "run/SenderPause.h"
#include "run/SlowDown.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class clsSendMail;
class QEventLoop;

// A mailing run without any window: hands the description to the session, sends one mail
// per recipient or per batch of blind copies, records every outcome in the journal before
// the next mail starts, retries temporary refusals later in the same run, slows down when
// the server asks for it, keeps to the sender's limits, waits when the server refuses the
// sender for now, and reports everything through its signals.
class RunEngine : public QObject {
    Q_OBJECT
public:
    struct Report {
        bool connected = false;
        int total = 0;
        int sent = 0;
        int refused = 0;
        int refusedTemporary = 0;
        // Recipients without an outcome: the run was stopped before it reached them.
        int open = 0;
        // In flight when an earlier run was interrupted: they may have the mail twice.
        QStringList interrupted;
        // The end of their mail was sent and never answered: they may have it already.
        QStringList uncertain;
    };

    // One recipient's mail as a run would send it, in readable form.
    struct MailPreview {
        QString from;
        QString to;
        QString subject;
        QString message;
        bool html = false;
        // The plain-text part of an HTML mail; empty when it goes out without one.
        QString textPart;
        // As the mail carries them: a missing file would have the mail refused; an inlined
        // picture is shown in the HTML text.
        QList<MailAttachment> attachments;
    };

    // What became of a test mail: the explanation says why it did not go out.
    struct TestMailOutcome {
        bool sent = false;
        QString explanation;
        QByteArray messageId; // of the mail sent, so that it can be found where it arrived
    };

    explicit RunEngine(clsSendMail *session, QObject *parent = nullptr);

    void setRetryPolicy(const RetryPolicy &policy) { m_policy = policy; }

    // The run's texts with their placeholders, made anew for the check before the run; the
    // start that follows with this very description takes them as they are.
    const Personalization &personalization(const RunDescription &description);

    // A new run: the journal starts afresh with every recipient waiting. Returns when the
    // run has ended; the window stays responsive meanwhile.
    Report start(const RunDescription &description, DeliveryJournal &journal);
    // Goes on with an interrupted run: sends to exactly the recipients without an outcome.
    // The description is the journal's, with the password added.
    Report resume(const RunDescription &description, DeliveryJournal &journal);

    // The mail that a run of this description sends to the recipient at `position`, made by
    // the run's own steps without connecting. Not while a run is going on: it holds the session.
    std::optional<MailPreview> preview(const RunDescription &description, int position);
    // Sends the mail of the recipient at `position` once to the sender's own address through
    // the run's server, "[Test]" before its subject. No journal records it and no signal
    // reports it; the outcome is returned.
    TestMailOutcome sendTestMail(RunDescription description, int position, const QString &to = {});

    bool isRunning() const { return m_running; }
    // Ends the run after the mail in progress; the rest waits in the journal.
    void stop();
    // Pauses the whole run until `until`: the mail in progress ends, and nothing more goes
    // out before then, unless continueNow() or stop() comes first. Meant for every failure
    // that concerns the sender, not a recipient (a quota, a login that cannot be renewed);
    // `reason` heads the protocol line. The pause is kept in the journal.
    void pauseRun(const QString &reason, const QDateTime &until);
    // Ends a pause at once.
    void continueNow();
    bool isPaused() const { return m_pause.until.isValid(); }

    // The outcome counts of a journal, and who was in flight at an interruption.
    static Report summarize(const QList<DeliveryJournal::Entry> &entries);

signals:
    // The session's status texts and the run's own protocol lines.
    void status(const QString &text);
    void progress(int percentComplete);
    void mailSent();
    // A mail failed; the run goes on.
    void mailFailed(const QString &explanation);
    // The connection could not be opened at the start; the run ends.
    void connectFailed(const QString &explanation);
    void connected();
    // The mail to these addresses is about to go out.
    void sending(const QStringList &addresses, bool blindCopies);
    // After the first attempt of the mail starting at `position` of `count` recipients.
    void listProgress(int position, int count);
    // The run waits until `until`; `text` says why and for how many.
    void paused(const QString &text, const QDateTime &until);
    void pauseEnded();
    // When a run that keeps to sending limits will have reached everyone at its pace.
    void expectedEnd(const QDateTime &end);

private:
    struct Unit {
        QList<int> positions;
        int attempts = 0;
        qint64 dueMs = 0;
    };

    struct Outcome {
        DeliveryState state;
        int attempts;
        QString reply;
    };

    // One of the connections of a run that uses several.
    struct Connection {
        std::unique_ptr<SendWorker> worker;
        // The server would not have it: it takes no more mails.
        bool retired = false;
        int percent = 0;
        // The mail whose envelope went out with the end of the one in progress.
        std::optional<Unit> following;
    };

    Report run(const RunDescription &description, DeliveryJournal &journal, QList<DeliveryJournal::Entry> before);
    static void assignSessionProperties(clsSendMail &session, const RunDescription &description,
                                        const QString &blindCopyUnsubscribe, bool keepInStore);
    // How many connections the run opens: what the description asks for, but one where the
    // mails need what only the run's own session has (an OAuth2 login, personal PDFs).
    int connectionsFor(const RunDescription &description);
    // Opens the connections at once; true when at least one is open. Those the server turns
    // away stay closed for the rest of the run, with a line in the protocol.
    bool openConnections(const RunDescription &description, int wanted);
    // Hands the unit to the connection; false when the journal could not mark it.
    bool dispatch(int connection, const Unit &unit, DeliveryJournal &journal);
    void onConnectionResult(int connection, const Unit &unit, DeliveryJournal &journal, const MailResult &result);
    // The connection with nothing to do that has the head of the line's envelope, else any.
    int idleConnection() const;
    int activeConnections() const;
    bool anyConnectionBusy() const;
    // Waits until a connection reports, or stop(), continueNow() or pauseRun() comes.
    void waitForConnection();
    static bool refusesConnection(const QString &reply);
    // The mails still to send, from the entries without an outcome.
    void buildUnits(int batch);
    // Sends the unit on the run's own session and records its outcome.
    bool sendUnit(Unit unit, DeliveryJournal &journal);
    // Marks the unit in flight and makes its recipient; `mail` holds what its views show.
    bool beginUnit(const Unit &unit, DeliveryJournal &journal, Personalization::Mail &mail, MailRecipient &recipient);
    // Records what became of the unit and plans what follows from it.
    bool endUnit(const Unit &unit, DeliveryJournal &journal, const MailResult &result);
    // The envelope of the mail at the head of the line, when it will follow `unit` at once.
    std::optional<MailRecipient> followingEnvelope(const Unit &unit);
    // Keeps the entries as the journal now has them.
    void noteOutcome(const QList<int> &positions, const Outcome &outcome);
    // Judges the failure, plans the retry and says what the journal records.
    Outcome handleFailure(Unit unit, int attempts, const MailResult &result);
    // Puts the mails back at the head of the line, untouched, and pauses the run.
    Outcome pauseForSender(const Unit &unit, const QString &reply);
    // Waits out a pause; the journal keeps it meanwhile.
    void waitOutPause(DeliveryJournal &journal);
    void waitMs(qint64 ms);
    // Waits until the clock shows `atMs`, or stop(), continueNow() or pauseRun() comes.
    void waitUntil(qint64 atMs);
    static qint64 nowMs();
    // Whether the mail at the head of the line may go out now, within the limits.
    bool nextMayGoNow();
    void reportExpectedEnd();
    QStringList addressesOf(const Unit &unit) const;
    // What every mail of the run has in common, with the templates of a serial mail.
    PreparedMailing prepareMailing() const;
    // Prepares the mailing of `description` without connecting and gives the own part of the
    // mail to the recipient at `position`, whose gaps show the values in `mail`;
    // endSingleMail() lets go of what it prepared.
    MailRecipient beginSingleMail(const RunDescription &description, int position, Personalization::Mail &mail);
    void endSingleMail();
    // One recipient's own part of a single mail; `mail` holds the values its gaps show.
    MailRecipient recipientOf(const QString &address, const QStringList &fields, Personalization::Mail &mail);
    // The attachments with this mail's own PDFs of the message in place of the common ones.
    QList<MailAttachment> personalAttachments(const Personalization::Mail &mail);
    void reportEnd(const Report &report, const QList<DeliveryJournal::Entry> &entries);

    void onSendFailed(const QString &explanation);

    clsSendMail *m_session;
    RetryPolicy m_policy;
    const RunDescription *m_description = nullptr;
    std::optional<Personalization> m_personalization;
    std::optional<const PreparedMailing> m_mailing;
    std::unique_ptr<PersonalPdfs> m_pdfs;
    // What the journal holds, kept beside it so that the end of a run need not read it back.
    QList<DeliveryJournal::Entry> m_entries;
    std::deque<Unit> m_ready;
    QList<Unit> m_waiting;
    // Marked in flight in the journal ahead of sending.
    QList<int> m_marked;
    // The journal's mark of the run, in every mail's Message-ID.
    QByteArray m_runId;
    QElapsedTimer m_clock;
    QPointer<QEventLoop> m_wait;
    QString m_failure;
    bool m_connecting = false;
    bool m_succeeded = false;
    bool m_running = false;
    bool m_stop = false;
    SlowDown m_slowDown{RetryPolicy{}};
    RateWindow m_handovers;
    SenderPause m_senderPause;
    // The mails of the refusals in a row that may yet turn out to be the sender's.
    QList<Unit> m_refusedInARow;
    DeliveryJournal::Pause m_pause;
    bool m_woken = false;
    int m_open = 0;
    // Recipients a paced run waits to have room for before it goes on.
    int m_burst = 1;
    qint64 m_shownEndMs = 0;
    // Empty while the run goes over its own session alone.
    std::vector<Connection> m_connections;
    int m_recipientsInFlight = 0;
    bool m_journalBroken = false;
};
