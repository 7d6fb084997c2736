#pragma once

#include "mail/SmtpReply.h"
#include "mail/SocketEvents.h"

#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>

// The session's TCP connection to a mail server, plain or TLS, carried by Qt's socket and
// driven by the event loop. Received data is assembled into complete replies before anyone
// sees it. Certificates are verified against the system's trust store plus the authorities a
// caller adds on purpose.
class MailSocket : public QObject {
    Q_OBJECT
public:
    // Tells `events` of everything that happens on the connection.
    MailSocket(SocketEvents &events, QObject *parent = nullptr);
    ~MailSocket() override;

    // Implicit TLS starts the handshake right after the TCP connection.
    void connectToServer(const QString &host, quint16 port, bool implicitTls, ReplyAssembler::Protocol protocol);
    void startTls();
    // Message data, as it is; it goes out as the event loop lets it, so its pieces travel together.
    void send(const QByteArray &bytes);
    // Hands what is queued to the system now instead of on the next turn of the event loop.
    void flush();
    // One command line: a CR or LF inside it is dropped, so no value can start a new command.
    void sendLine(const QByteArray &line);
    // The same cleaning, as the line with its CR LF, for commands sent together; the line is
    // put together from its pieces in the same pass.
    static QByteArray commandLine(std::initializer_list<QByteArrayView> pieces);
    static QByteArray commandLine(QByteArrayView line) { return commandLine({line}); }
    // Command lines built with commandLine, in one write.
    void sendCommands(const QByteArray &lines);
    // Base64 of the bytes as one line: a login answer is a single line, however long.
    static QByteArray base64Line(const QByteArray &bytes);
    void close();

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    bool isEncrypted() const { return m_socket.isEncrypted(); }
    qint64 bytesToWrite() const { return m_socket.bytesToWrite(); }
    void expectPop3MultiLine() { m_assembler.expectPop3MultiLine(); }

    // Trusts these authorities as well as the system's (a test's own certificate).
    void addCaCertificates(const QList<QSslCertificate> &certificates);

private:
    void readReceived();
    void reportError(QAbstractSocket::SocketError error);

    SocketEvents &m_events;
    QSslSocket m_socket;
    ReplyAssembler m_assembler;
    bool m_implicitTls = false;
    QString m_certificateProblem;
    QList<QSslCertificate> m_extraCaCertificates;
};
