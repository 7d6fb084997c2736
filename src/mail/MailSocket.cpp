#include "mail/MailSocket.h"

#include "mail/SendMailEncoders.h"

#include <QSslConfiguration>

#include <algorithm>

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
            m_events.OnConnected();
    });
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        if (m_implicitTls)
            m_events.OnConnected();
        m_events.OnEncrypted();
    });
    connect(&m_socket, &QSslSocket::disconnected, this, [this] { m_events.OnDisconnected(); });
    connect(&m_socket, &QSslSocket::readyRead, this, &MailSocket::readReceived);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &MailSocket::reportError);
    connect(&m_socket, &QSslSocket::bytesWritten, this, [this](qint64 sent) { m_events.OnBytesWritten(sent); });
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
    if (implicitTls)
        m_socket.connectToHostEncrypted(host, port);
    else
        m_socket.connectToHost(host, port);
}

void MailSocket::startTls()
{
    // Nothing the server sent before the handshake may count afterwards (RFC 3207).
    m_assembler.reset(m_assembler.protocol());
    m_socket.startClientEncryption();
}

void MailSocket::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
}

void MailSocket::flush()
{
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
    m_socket.abort();
    m_assembler.reset(m_assembler.protocol());
}

void MailSocket::readReceived()
{
    if (!m_assembler.append(m_socket.readAll())) {
        m_events.OnFailed(QStringLiteral("Der Server sendet eine Antwort, die zu lang ist oder nicht endet."));
        return;
    }
    SmtpReply reply;
    while (m_assembler.takeReply(reply))
        m_events.OnReply(reply);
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
