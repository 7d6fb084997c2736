#include "mailing/ServerSizeProbe.h"

#include "mail/ServerAddress.h"
#include "mail/SmtpReply.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

namespace ServerSizeProbe {
namespace {

constexpr int kQuitWaitMs = 1000;

// One reply at a time from the socket, each awaited in a local event loop until the deadline.
class Conversation {
public:
    Conversation(QSslSocket &socket, const QDeadlineTimer &deadline) : m_socket(socket), m_deadline(deadline)
    {
        m_assembler.reset(ReplyAssembler::Protocol::Smtp);
        m_limit.setSingleShot(true);
        QObject::connect(&m_limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::readyRead, &m_loop, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::errorOccurred, &m_loop, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::disconnected, &m_loop, &QEventLoop::quit);
    }

    std::optional<SmtpReply> nextReply()
    {
        SmtpReply reply;
        for (;;) {
            if (m_assembler.takeReply(reply))
                return reply;
            if (m_socket.bytesAvailable() > 0) {
                if (!m_assembler.append(m_socket.readAll()))
                    return std::nullopt;
                continue;
            }
            if (m_socket.state() == QAbstractSocket::UnconnectedState || m_deadline.hasExpired())
                return std::nullopt;
            m_limit.start(int(m_deadline.remainingTime()));
            m_loop.exec();
        }
    }

    void waitUntilClosed()
    {
        const QDeadlineTimer closing(kQuitWaitMs);
        QObject::connect(&m_socket, &QSslSocket::bytesWritten, &m_loop, &QEventLoop::quit);
        while (m_socket.state() != QAbstractSocket::UnconnectedState && !closing.hasExpired()) {
            m_limit.start(int(closing.remainingTime()));
            m_loop.exec();
        }
    }

private:
    QSslSocket &m_socket;
    QDeadlineTimer m_deadline;
    ReplyAssembler m_assembler;
    QEventLoop m_loop;
    QTimer m_limit;
};

} // namespace

std::optional<qint64> AnnouncedSize(const QString &host, int port, const QString &domain, int seconds)
{
    QSslSocket socket;
    Conversation conversation(socket, QDeadlineTimer(qint64(seconds) * 1000));
    if (port == kImplicitTlsSmtpPort)
        socket.connectToHostEncrypted(host, quint16(port));
    else
        socket.connectToHost(host, quint16(port));
    std::optional<qint64> size;
    const std::optional<SmtpReply> greeting = conversation.nextReply();
    if (greeting && greeting->code() == "220") {
        socket.write("EHLO " + domain.toUtf8().replace('\r', "").replace('\n', "") + "\r\n");
        if (const std::optional<SmtpReply> ehlo = conversation.nextReply(); ehlo && ehlo->code() == "250")
            size = ehlo->announcedSize();
    }
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.write("QUIT\r\n");
        socket.disconnectFromHost();
        conversation.waitUntilClosed();
    }
    socket.abort();
    return size;
}

} // namespace ServerSizeProbe
