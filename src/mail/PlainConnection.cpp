#include "mail/PlainConnection.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Larger than any reply the assembler accepts, so one read takes whatever has arrived.
constexpr qsizetype kReadChunk = 64 * 1024;
// Queued message data from this size on is written as the event loop lets it, as a buffered
// socket would; less waits for the flush that ends every command group and every mail. It is
// also the most one write hands over, so a long mail reports its progress as it goes.
constexpr qint64 kWriteAheadBytes = 64 * 1024;
constexpr int kMaxPiecesPerWrite = 16;
// How long a wait on the socket itself may keep the event loop waiting. A server on the same
// network answers well within it; a slower one is waited for by the event loop.
constexpr int kMomentMicroseconds = 2000;

// The descriptor blocks only where a receive asks it to, for at most a moment; every other
// call says MSG_DONTWAIT. Qt's socket, which may take it back for TLS, wants it non-blocking.
bool setBlockingForMoments(int descriptor, bool blocking)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    const timeval moment{0, blocking ? kMomentMicroseconds : 0};
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0 &&
           ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &moment, sizeof moment) == 0;
}

QAbstractSocket::SocketError errorFor(int systemError)
{
    switch (systemError) {
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
        return QAbstractSocket::RemoteHostClosedError;
    case ETIMEDOUT:
        return QAbstractSocket::SocketTimeoutError;
    default:
        return QAbstractSocket::NetworkError;
    }
}

} // namespace

PlainConnection::PlainConnection(Listener &listener, QObject *parent) : QObject(parent), m_listener(listener)
{}

PlainConnection::~PlainConnection()
{
    closeDescriptor();
}

void PlainConnection::adopt(qintptr descriptor)
{
    m_descriptor = descriptor;
    m_waitsOnSocket = setBlockingForMoments(int(descriptor), true);
    m_readNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PlainConnection::readAvailable);
    m_writeNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PlainConnection::flush);
}

qintptr PlainConnection::release()
{
    if (!isOpen())
        return -1;
    const qintptr descriptor = m_descriptor;
    // This may run inside a notifier's own signal: it is stopped now and deleted later.
    for (QSocketNotifier *notifier :
         {std::exchange(m_readNotifier, nullptr), std::exchange(m_writeNotifier, nullptr)}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    if (m_waitsOnSocket)
        setBlockingForMoments(int(descriptor), false);
    m_waitsOnSocket = false;
    m_descriptor = -1;
    m_writeQueue.clear();
    m_written = 0;
    m_queued = 0;
    return descriptor;
}

void PlainConnection::closeDescriptor()
{
    if (isOpen())
        ::close(int(release()));
}

void PlainConnection::close()
{
    if (!isOpen())
        return;
    closeDescriptor();
    emit disconnected();
}

void PlainConnection::write(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    m_writeQueue.append(bytes);
    m_queued += bytes.size();
    if (m_queued >= kWriteAheadBytes && !m_writeNotifier->isEnabled())
        m_writeNotifier->setEnabled(true);
}

void PlainConnection::flush()
{
    while (isOpen() && m_queued > 0) {
        // Pieces are gathered into one write, so the server gets full segments, not one per piece.
        iovec vectors[kMaxPiecesPerWrite];
        int count = 0;
        qint64 length = 0;
        for (qsizetype i = 0; i < m_writeQueue.size() && count < kMaxPiecesPerWrite && length < kWriteAheadBytes; ++i) {
            const QByteArray &piece = m_writeQueue.at(i);
            const qsizetype skip = i == 0 ? m_written : 0;
            const qsizetype take = std::min(piece.size() - skip, qsizetype(kWriteAheadBytes - length));
            vectors[count++] = {const_cast<char *>(piece.constData() + skip), size_t(take)};
            length += take;
        }
        msghdr message{};
        message.msg_iov = vectors;
        message.msg_iovlen = size_t(count);
        const ssize_t sent = ::sendmsg(int(m_descriptor), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_writeNotifier->setEnabled(true); // the rest goes when the system takes it
                return;
            }
            const int systemError = errno;
            // What the server said before it went away still counts, and comes first.
            readAvailable();
            if (isOpen())
                fail(errorFor(systemError), systemError);
            return;
        }
        m_queued -= sent;
        m_written += sent;
        while (!m_writeQueue.isEmpty() && m_written >= m_writeQueue.first().size()) {
            m_written -= m_writeQueue.first().size();
            m_writeQueue.removeFirst();
        }
        // A listener that writes again must not be told of its own bytes from inside this call.
        if (!m_emittingBytesWritten) {
            m_emittingBytesWritten = true;
            m_listener.dataWritten(sent);
            m_emittingBytesWritten = false;
        }
    }
    if (m_writeNotifier && m_writeNotifier->isEnabled() && m_queued == 0)
        m_writeNotifier->setEnabled(false);
}

void PlainConnection::readAvailable()
{
    while (isOpen()) {
        const qintptr descriptor = m_descriptor;
        const ssize_t count = ::recv(int(descriptor), readBuffer(), size_t(kReadChunk), MSG_DONTWAIT);
        if (count < 0 && errno == EINTR)
            continue;
        // A short read took everything there was; more wakes the notifier again.
        if (!takeReceived(count, count < 0 ? errno : 0) || count < kReadChunk || m_descriptor != descriptor)
            return;
    }
}

bool PlainConnection::receiveWithinMoment()
{
    if (!isOpen() || !m_waitsOnSocket || m_queued > 0)
        return false;
    const qintptr descriptor = m_descriptor;
    const ssize_t count = ::recv(int(descriptor), readBuffer(), size_t(kReadChunk), 0);
    const bool happened = takeReceived(count, count < 0 ? errno : 0);
    if (count == kReadChunk && m_descriptor == descriptor)
        readAvailable();
    return happened;
}

char *PlainConnection::readBuffer()
{
    if (m_readBuffer.size() != kReadChunk)
        m_readBuffer.resize(kReadChunk);
    return m_readBuffer.data();
}

bool PlainConnection::takeReceived(ssize_t count, int systemError)
{
    if (count > 0) {
        m_listener.dataReceived(QByteArrayView(m_readBuffer.constData(), count));
        return true;
    }
    if (count == 0) {
        fail(QAbstractSocket::RemoteHostClosedError, 0);
        return true;
    }
    if (systemError == EAGAIN || systemError == EWOULDBLOCK || systemError == EINTR)
        return false;
    fail(errorFor(systemError), systemError);
    return true;
}

void PlainConnection::fail(QAbstractSocket::SocketError error, int systemError)
{
    closeDescriptor();
    emit failed(error, systemError != 0 ? qt_error_string(systemError) : QString());
    emit disconnected();
}
