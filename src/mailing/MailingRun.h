#pragma once

#include "mailing/FailureNotice.h"
#include "mailing/MainWindowParts.h"
#include "run/RunDescription.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>

class clsSendMail;
class DeliveryJournal;
class frmMain;
class RunEngine;

// The mailing run behind cmdSend: checks the mailing, describes it from the window's pages,
// lets the run engine send it and shows what the engine reports in the protocol list, the
// percentage label, the progress bar and the failure box.
class MailingRun : public QObject {
    Q_OBJECT
public:
    // `window` is the window whose pre-send check guards the run; `parts` are its pieces.
    MailingRun(frmMain *window, const MainWindowParts &parts, clsSendMail *session);

    void run();
    // Shows the mail that the selected recipient would get from a run started now.
    void showPreview();
    // Sends the mail of the recipient at `position` to the sender, as the preview shows it.
    void sendTestMail(const RunDescription &description, int position);
    // The same mail to `address`, read back from the sender's mailbox; shows what the
    // receiving server saw of it.
    void checkTestMail(const RunDescription &description, int position, const QString &address);
    // Goes on with an interrupted run described by its journal.
    void resume(DeliveryJournal &journal);
    bool isRunning() const;
    // Stops the run after the mail in progress and closes the window once it has ended.
    void stopThenClose();
    RunEngine *engine() const { return m_engine; }

private:
    // No run going on, and the login handed to the session; otherwise says why, under `title`.
    bool readyForTestMail(const QString &title);
    RunDescription describe() const;
    // False when an interrupted run's journal is there and the user keeps it.
    bool replacesUnfinishedRun(DeliveryJournal &journal) const;
    void execute(const RunDescription &description, DeliveryJournal &journal, bool resumed);
    // Progress over the list after the mail starting at `position` of `count` entries.
    void paintProgress(int position, int count);
    void restorePointer();

    void onStatus(const QString &status);
    void onSending(const QStringList &addresses, bool blindCopies);
    void onConnectFailed(const QString &explanation);
    void onPaused(const QString &text);
    // The current mail's percentage for the label; kNoPercent empties it.
    void showPercent(int percent);
    void scheduleShow();
    // Puts what the engine reported since the last time into the widgets.
    void showPending();

    frmMain *m_window;
    MainWindowParts m_parts;
    RunEngine *m_engine;
    clsSendMail *m_session;
    FailureNotice m_failures;
    bool m_waitPointer = false;
    bool m_closeWhenDone = false;
    int m_paintedPercent = -1;
    // A run reports thousands of lines and addresses a second, far more than anyone can
    // read; the widgets take them a few times a second, in one go.
    QTimer m_showTimer;
    QStringList m_pendingLines;
    static constexpr int kNoPercent = -1;
    // How long the self-test waits for its mail to arrive.
    static constexpr int kSelfTestSeconds = 60;
    std::optional<int> m_pendingPercent;
    std::optional<QStringList> m_pendingAddresses;
    bool m_pendingBlindCopies = false;
};
