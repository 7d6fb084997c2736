#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

// A connected TCP socket without TLS, read and written directly. A mail conversation is a few
// small writes and small replies per mail; a general socket layer spends more on its own
// buffers, size queries and queued flushes than the conversation does, so this one keeps only
// what the conversation needs: everything readable is taken in one read, and small writes go
// out when flushed, without a notifier armed for them.
class PlainConnection : public QObject {
    Q_OBJECT
public:
    // Told of every read and write, called directly: these come several times per mail.
    class Listener {
    public:
        virtual void dataReceived(QByteArrayView data) = 0;
        virtual void dataWritten(qint64 sent) = 0;

    protected:
        ~Listener() = default;
    };

    explicit PlainConnection(Listener &listener, QObject *parent = nullptr);
    ~PlainConnection() override;

    // Takes over a connected, non-blocking socket descriptor.
    void adopt(qintptr descriptor);
    // Stops watching the descriptor and hands it over, with nothing of it kept here; -1 when
    // there is none.
    qintptr release();
    void close();

    bool isOpen() const { return m_descriptor >= 0; }
    qint64 bytesToWrite() const { return m_queued; }
    // Queued; goes out on flush, or on its own once enough has gathered to be worth a write.
    void write(const QByteArray &bytes);
    void flush();
    // Waits a few milliseconds on the socket itself for data and takes what comes, as a turn
    // of the event loop would. True when something happened (data, or the connection failed),
    // false when nothing came in time and the event loop should wait instead.
    bool receiveWithinMoment();

signals:
    // The connection is gone: closed here before this is emitted, followed by disconnected.
    void failed(QAbstractSocket::SocketError error, const QString &systemText);
    void disconnected();

private:
    void readAvailable();
    // What one receive brought: true when it was data or the end of the connection.
    bool takeReceived(ssize_t count, int systemError);
    char *readBuffer();
    void fail(QAbstractSocket::SocketError error, int systemError);
    void closeDescriptor();

    Listener &m_listener;
    qintptr m_descriptor = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_readBuffer;
    // The pieces as they were given, shared rather than copied; of the first, m_written bytes
    // have been handed to the system already.
    QList<QByteArray> m_writeQueue;
    qsizetype m_written = 0;
    qint64 m_queued = 0;
    bool m_emittingBytesWritten = false;
    bool m_waitsOnSocket = false; // the descriptor blocks for a moment where a receive asks it to
};
