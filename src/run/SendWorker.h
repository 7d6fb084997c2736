#pragma once

#include "mail/ConversationState.h"
#include "mail/PreparedMailing.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

class clsSendMail;

// What became of one mail, as the run judges it.
struct MailResult {
    bool sent = false;
    // What SendFailed explained; empty when the mail went out.
    QString failure;
    // The server's answer to the message.
    QString reply;
    SmtpStep failedStep = SmtpStep::Idle;
    bool loginExpired = false;
};

// One connection of a run that uses several: its own session, login and TLS in a thread of
// its own, so that its waits for the server overlap with the others'. The run hands it one
// mail at a time; every answer is called back in the thread of `home`.
class SendWorker {
public:
    // `configure` sets up the worker's session, in the worker's thread.
    SendWorker(QObject *home, std::function<void(clsSendMail &)> configure);
    // Closes the connection and ends the thread.
    ~SendWorker();
    SendWorker(const SendWorker &) = delete;
    SendWorker &operator=(const SendWorker &) = delete;

    void open(std::function<void(bool connected, const QString &explanation)> done);
    // The mailing, the recipient and the values their views point to must stay untouched
    // until `done` is called.
    void deliver(const PreparedMailing &mailing, const MailRecipient &recipient,
                 const std::optional<MailRecipient> &following, std::function<void(const MailResult &)> done);
    void disconnect();
    // The session's percentage of the mail in progress, called back at home.
    void setProgressHandler(std::function<void(int percent)> handler);

    bool busy() const { return m_busy; }

private:
    template <typename F> void inThread(F &&work) { QMetaObject::invokeMethod(m_context, std::forward<F>(work)); }

    QObject *m_home;
    QThread m_thread;
    QObject *m_context;               // lives in m_thread: work sent to it runs there
    clsSendMail *m_session = nullptr; // made, used and deleted in m_thread only
    bool m_busy = false;
    MailResult m_result; // of the mail in progress, in m_thread
};
