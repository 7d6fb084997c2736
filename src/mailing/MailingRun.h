#pragma once

#include <QObject>

class clsSendMail;
class frmMain;

// The mailing run behind cmdSend: checks the mailing, hands the window's data to the
// session, sends once per recipient or in batches of blind copies, and shows the
// session's events in the protocol list, the percentage label and the progress bar.
class MailingRun : public QObject {
    Q_OBJECT
public:
    MailingRun(frmMain *window, clsSendMail *session);

    void run();
    bool isRunning() const { return m_running; }

private:
    void assignSessionProperties();
    void sendOnePerRecipient();
    void sendBatchesOfBlindCopies();
    // Progress over the list after mail `done` of `count` entries, for lists of two or more.
    void paintProgress(int done, int count);
    void restorePointer();

    void onStatus(const QString &status);
    void onProgress(int percentComplete);
    void onSendSuccesful();
    void onSendFailed(const QString &explanation);

    frmMain *m_window;
    clsSendMail *m_session;
    bool m_running = false;
    bool m_waitPointer = false;
    int m_paintedPercent = -1;
};
