#include "run/SendWorker.h"

#include "mail/clsSendMail.h"

SendWorker::SendWorker(QObject *home, std::function<void(clsSendMail &)> configure)
    : m_home(home), m_context(new QObject)
{
    m_context->moveToThread(&m_thread);
    m_thread.start();
    inThread([this, configure = std::move(configure)] {
        m_session = new clsSendMail;
        // The store belongs to the run's own session: this one only reads what it has.
        m_session->setPersistentSettings(false);
        configure(*m_session);
        QObject::connect(m_session, &clsSendMail::SendSuccesful, m_session, [this] { m_result.sent = true; });
        QObject::connect(m_session, &clsSendMail::SendFailed, m_session,
                         [this](const QString &explanation) { m_result.failure += explanation; });
    });
}

SendWorker::~SendWorker()
{
    inThread([this] {
        m_session->Disconnect();
        delete m_session;
        m_thread.quit();
    });
    m_thread.wait();
    delete m_context;
}

void SendWorker::open(std::function<void(bool, const QString &)> done)
{
    m_busy = true;
    inThread([this, done = std::move(done)] {
        m_result = {};
        const bool connected = m_session->Connect();
        const QString explanation = m_result.failure;
        QMetaObject::invokeMethod(m_home, [this, done, connected, explanation] {
            m_busy = false;
            done(connected, explanation);
        });
    });
}

void SendWorker::deliver(const PreparedMailing &mailing, const MailRecipient &recipient,
                         const std::optional<MailRecipient> &following, std::function<void(const MailResult &)> done)
{
    m_busy = true;
    inThread([this, &mailing, recipient, following, done = std::move(done)] {
        m_result = {};
        if (following)
            m_session->setFollowingMail(mailing, *following);
        m_session->Send(mailing, recipient);
        MailResult result = m_result;
        result.sent = result.sent && result.failure.isEmpty();
        result.reply = m_session->LastReply();
        result.failedStep = m_session->FailedStep();
        result.loginExpired = m_session->LastFailureKind() == clsSendMail::FailureKind::AuthenticationExpired;
        QMetaObject::invokeMethod(m_home, [this, done, result] {
            m_busy = false;
            done(result);
        });
    });
}

void SendWorker::disconnect()
{
    inThread([this] { m_session->Disconnect(); });
}

void SendWorker::setProgressHandler(std::function<void(int)> handler)
{
    inThread([this, handler = std::move(handler)] {
        QObject::connect(m_session, &clsSendMail::Progress, m_session, [this, handler](int percent) {
            QMetaObject::invokeMethod(m_home, [handler, percent] { handler(percent); });
        });
    });
}
