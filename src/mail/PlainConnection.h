#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// A connected TCP socket without TLS, read and written directly. A mail conversation is a few
// small writes and small replies per mail; a general socket layer spends more on its own
// buffers, size queries and queued flushes than the conversation does, so this one keeps only
// what the conversation needs: everything readable is taken in one read, and small writes go
// out when flushed, without a notifier armed for them.
class PlainConnection : public QObject {
    Q_OBJECT
public:
    explicit PlainConnection(QObject *parent = nullptr);
    ~PlainConnection() override;

    // Takes over a connected, non-blocking socket descriptor.
    void adopt(qintptr descriptor);
    // Stops watching the descriptor and hands it over, with nothing of it kept here.
    qintptr release();
    void close();

    bool isOpen() const { return m_descriptor >= 0; }
    qint64 bytesToWrite() const { return m_writeBuffer.size() - m_written; }
    // Queued; goes out on flush, or on its own once enough has gathered to be worth a write.
    void write(const QByteArray &bytes);
    void flush();

signals:
    void received(QByteArrayView data);
    void bytesWritten(qint64 sent);
    // The connection is gone: closed here before this is emitted, followed by disconnected.
    void failed(QAbstractSocket::SocketError error, const QString &systemText);
    void disconnected();

private:
    void readAvailable();
    void writeAvailable();
    void fail(QAbstractSocket::SocketError error, int systemError);
    void closeDescriptor();

    qintptr m_descriptor = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_readBuffer;
    QByteArray m_writeBuffer;
    qsizetype m_written = 0; // of m_writeBuffer, already handed to the system
    bool m_emittingBytesWritten = false;
};
