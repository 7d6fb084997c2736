#include "mailing/SelfTestCheck.h"

#include "platform/WorkerThread.h"
#include "selftest/ReceivedMail.h"
#include "selftest/SelfTestVerdict.h"

SelfTestCheck::SelfTestCheck(SelfTestReadBack::MailboxOpener openMailbox, SendStep send, int timeLimitSeconds,
                             QObject *parent)
    : QObject(parent), m_readBack(std::make_shared<SelfTestReadBack>(std::move(openMailbox), timeLimitSeconds)),
      m_send(std::move(send))
{}

void SelfTestCheck::start()
{
    // What is there before the mail goes out is never taken for it.
    auto error = std::make_shared<QString>();
    platform::startInWorker([readBack = m_readBack, error] { readBack->noteExistingMessages(*error); }, this,
                            [this, error] { afterNoting(*error); });
}

void SelfTestCheck::afterNoting(const QString &error)
{
    if (!error.isEmpty()) {
        emit finished({error}, false);
        return;
    }
    const Sent sent = m_send();
    if (!sent.sent) {
        const QString reason = sent.explanation.isEmpty() ? QString() : QStringLiteral("\n\n") + sent.explanation;
        emit finished({QStringLiteral("Die Testmail konnte nicht gesendet werden.") + reason}, false);
        return;
    }
    // Without its Message-ID the mail cannot be told from any other that arrives meanwhile.
    if (sent.messageId.isEmpty()) {
        emit finished({QStringLiteral("Die Testmail wurde gesendet, aber ihre Message-ID ist nicht bekannt: sie lässt "
                                      "sich im Postfach nicht sicher wiederfinden.")},
                      false);
        return;
    }
    auto outcome = std::make_shared<SelfTestReadBack::Outcome>();
    platform::startInWorker([readBack = m_readBack, outcome, id = sent.messageId] { *outcome = readBack->find(id); },
                            this,
                            [this, outcome] {
                                if (!outcome->error.isEmpty())
                                    emit finished({outcome->error}, false);
                                else
                                    emit finished(SelfTestVerdict::lines(ReceivedMail(outcome->message)), true);
                            });
}
