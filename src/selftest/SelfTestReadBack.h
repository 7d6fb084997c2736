#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class Mailbox;

// Looks for the test mail in the mailbox it was sent to. It may take seconds to arrive, so
// the mailbox is read again until the time limit. Each try opens a fresh session: a POP3
// session sees only the messages that were there when it began. Blocking: runs in a worker
// thread.
class SelfTestReadBack {
public:
    using MailboxOpener = std::function<std::unique_ptr<Mailbox>()>;
    struct Outcome {
        QByteArray message; // the whole mail as received
        QString error;      // German; empty when the mail was found
    };

    SelfTestReadBack(MailboxOpener openMailbox, int timeLimitSeconds, int pauseMs = 1000);

    // Notes the messages already there, before the test mail is sent, so that the search
    // reads only what arrives after; false with `error` set when the mailbox cannot be read.
    bool noteExistingMessages(QString &error);
    // The mail with this Message-ID (with or without angle brackets).
    Outcome find(const QByteArray &messageId);

private:
    enum class Try { Found, NotYet, Failed };
    Try look(const QByteArray &messageId, Outcome &outcome);

    MailboxOpener m_openMailbox;
    int m_timeLimitSeconds;
    int m_pauseMs;
    QSet<QByteArray> m_seen;
};
