#include "mail/MailSocket.h"

#include "mail/SendMailEncoders.h"

#include <QSignalBlocker>
#include <QSslConfiguration>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Enough for any reply a mail server sends; a peer that sends more without ending its reply
// is cut off instead of filling memory.
constexpr qint64 kReadBufferSize = ReplyAssembler::kMaxReplyBytes;

QString germanDescription(QAbstractSocket::SocketError error, const QString &fallback)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Der Server hat die Verbindung abgelehnt.");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Der Server hat die Verbindung unerwartet beendet.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Der Server wurde nicht gefunden.");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Zeitüberschreitung der Verbindung.");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerkfehler: ") + fallback;
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut werden: ") + fallback;
    default:
        return fallback;
    }
}

} // namespace

MailSocket::MailSocket(SocketEvents &events, QObject *parent) : QObject(parent), m_events(events)
{
    m_socket.setReadBufferSize(kReadBufferSize);
    QSslConfiguration configuration = m_socket.sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setSslConfiguration(configuration);

    connect(&m_socket, &QSslSocket::connected, this, [this] {
        // Commands are small and each waits for its reply: no point holding them back.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!m_implicitTls)
            takeOverPlainConnection();
    });
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        if (m_implicitTls)
            m_events.OnConnected();
        m_events.OnEncrypted();
    });
    connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_events.OnDisconnected(); });
    connect(&m_socket, &QSslSocket::readyRead, this, &MailSocket::readReceived);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &MailSocket::reportError);
    connect(&m_socket, &QSslSocket::bytesWritten, this,
            [this](qint64 sent) { m_events.OnBytesWritten(sent, m_socket.bytesToWrite()); });
    connect(&m_plain, &PlainConnection::failed, this,
            [this](QAbstractSocket::SocketError error, const QString &systemText) {
                m_events.OnFailed(germanDescription(error, systemText));
            });
    connect(&m_plain, &PlainConnection::disconnected, this, [this] { m_events.OnDisconnected(); });
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts.append(error.errorString());
        m_certificateProblem =
            QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig (") +
            texts.join(QStringLiteral("; ")) +
            QStringLiteral("). Die Verbindung wurde abgebrochen, es wurden keine Zugangsdaten gesendet.");
    });
}

MailSocket::~MailSocket()
{
    // Closing the socket while it is destroyed must not reach anyone any more.
    m_socket.disconnect(this);
    m_plain.disconnect(this);
}

// Qt's socket keeps its own copy of every byte both ways and flushes through the event loop;
// the connection's descriptor goes on in PlainConnection instead, and Qt's socket lets go of it
// without a sound. A duplicate is taken over, because Qt closes the one it had.
void MailSocket::takeOverPlainConnection()
{
    const QByteArray early = m_socket.readAll();
    const int descriptor = ::fcntl(int(m_socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        m_events.OnConnected(); // no descriptor to spare: Qt's socket carries on
        return;
    }
    {
        const QSignalBlocker quiet(m_socket);
        m_socket.abort();
    }
    m_plain.adopt(descriptor);
    m_events.OnConnected();
    if (!early.isEmpty())
        received(early);
}

void MailSocket::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    if (certificates.isEmpty())
        return;
    // Any list given to a socket stops Qt from loading the system's store on demand, so the
    // system's authorities go into the list as well: extra ones never take their place.
    m_extraCaCertificates += certificates;
    QSslConfiguration configuration = m_socket.sslConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraCaCertificates);
    m_socket.setSslConfiguration(configuration);
}

void MailSocket::connectToServer(const QString &host, quint16 port, bool implicitTls, ReplyAssembler::Protocol protocol)
{
    m_assembler.reset(protocol);
    m_implicitTls = implicitTls;
    m_certificateProblem.clear();
    // The name the certificate must carry, also when STARTTLS later starts on a descriptor
    // that no longer knows which host it was connected to.
    m_socket.setPeerVerifyName(host);
    if (implicitTls)
        m_socket.connectToHostEncrypted(host, port);
    else
        m_socket.connectToHost(host, port);
}

void MailSocket::startTls()
{
    // Nothing the server sent before the handshake may count afterwards.
    m_assembler.reset(m_assembler.protocol());
    if (m_plain.isOpen()) {
        const qintptr descriptor = m_plain.release();
        bool adopted = false;
        {
            // The socket takes the connection as it is: no event of a new connection.
            const QSignalBlocker quiet(m_socket);
            adopted = m_socket.setSocketDescriptor(descriptor);
        }
        if (!adopted) {
            ::close(int(descriptor));
            m_events.OnFailed(germanDescription(m_socket.error(), m_socket.errorString()));
            m_events.OnDisconnected();
            return;
        }
    }
    m_socket.startClientEncryption();
}

// Message data goes out as the event loop lets it, so its pieces travel together.
void MailSocket::send(const QByteArray &bytes)
{
    if (m_plain.isOpen())
        m_plain.write(bytes);
    else
        m_socket.write(bytes);
}

void MailSocket::flush()
{
    if (m_plain.isOpen())
        m_plain.flush();
    else
        m_socket.flush();
}

QByteArray MailSocket::commandLine(std::initializer_list<QByteArrayView> pieces)
{
    qsizetype size = 2;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    QByteArray clean(size, Qt::Uninitialized);
    char *out = clean.data();
    for (const QByteArrayView piece : pieces)
        out = std::remove_copy_if(piece.begin(), piece.end(), out, [](char c) { return c == '\r' || c == '\n'; });
    *out++ = '\r';
    *out++ = '\n';
    clean.truncate(out - clean.constData());
    return clean;
}

void MailSocket::sendLine(const QByteArray &line)
{
    sendCommands(commandLine(line));
}

void MailSocket::sendCommands(const QByteArray &lines)
{
    // At once: every command group is followed by a wait for its replies.
    send(lines);
    flush();
}

QByteArray MailSocket::base64Line(const QByteArray &bytes)
{
    return SendMailEncoders::EncodeBase64Bytes(bytes).replace("\r\n", "");
}

void MailSocket::close()
{
    m_plain.close();
    m_socket.abort();
    m_assembler.reset(m_assembler.protocol());
}

void MailSocket::readReceived()
{
    received(m_socket.readAll());
}

void MailSocket::received(QByteArrayView data)
{
    if (!m_assembler.append(data)) {
        m_events.OnFailed(QStringLiteral("Der Server sendet eine Antwort, die zu lang ist oder nicht endet."));
        return;
    }
    SmtpReply reply;
    while (m_assembler.takeReply(reply))
        m_events.OnReply(reply);
}

void MailSocket::dataWritten(qint64 sent)
{
    m_events.OnBytesWritten(sent, m_plain.bytesToWrite());
}

void MailSocket::reportError(QAbstractSocket::SocketError error)
{
    // What the server said before the error still counts, and comes first.
    readReceived();
    if (error == QAbstractSocket::SslHandshakeFailedError && !m_certificateProblem.isEmpty())
        m_events.OnFailed(m_certificateProblem);
    else
        m_events.OnFailed(germanDescription(error, m_socket.errorString()));
}
