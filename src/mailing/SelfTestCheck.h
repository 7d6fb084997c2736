#pragma once

#include "selftest/SelfTestReadBack.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// "Testmail an mich und prüfen": notes what the mailbox holds, sends the test mail, then reads
// it back and tells what the receiving side saw. The mailbox is read in a worker thread; the
// window's thread only sends the mail, as any test mail is sent, and stays responsive.
class SelfTestCheck : public QObject {
    Q_OBJECT
public:
    struct Sent {
        bool sent = false;
        QString explanation; // why it did not go out
        QByteArray messageId;
    };
    using SendStep = std::function<Sent()>;

    SelfTestCheck(SelfTestReadBack::MailboxOpener openMailbox, SendStep send, int timeLimitSeconds,
                  QObject *parent = nullptr);
    void start();

signals:
    // The verdict's lines, or a German error as the only line.
    void finished(const QStringList &lines, bool verdict);

private:
    void afterNoting(const QString &error);

    // Shared with the worker, which may outlive this object when the window closes meanwhile.
    std::shared_ptr<SelfTestReadBack> m_readBack;
    SendStep m_send;
};
