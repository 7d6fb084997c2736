#include "mail/modMXQuery.h"

#include "mail/MxAnswer.h"
#include "platform/HostLookup.h"
#include "platform/NetworkParameters.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace modMXQuery {

namespace {

constexpr quint16 kQueryId = 0x11DF;
constexpr quint16 kMxType = 15;
constexpr quint16 kDnsPort = 53;
constexpr qint64 kReplyBufferSize = 2048;
constexpr int kReplyWaitMs = 5000;

struct ModuleState {
    QStringList servers;
    QString localDomain;
    QString baseDomain;
    QString currentDomain;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

// Runs a local event loop until the signal arrives or the deadline passes; user input waits.
template <typename Object, typename Signal> void waitFor(Object &object, Signal signal, const QDeadlineTimer &deadline)
{
    QEventLoop loop;
    QObject::connect(&object, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString cleaned(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return (nul < 0 ? text : text.left(nul)).trimmed();
}

bool carriesId(const QByteArray &reply, const QByteArray &query)
{
    return reply.size() >= 2 && query.size() >= 2 && reply[0] == query[0] && reply[1] == query[1];
}

// Waits for the datagram from the server's port 53 that carries the query's identifier; others
// are dropped. Runs a local event loop so the window keeps painting meanwhile.
QByteArray receiveReply(QUdpSocket &socket, const QHostAddress &server, const QByteArray &query)
{
    QDeadlineTimer deadline(kReplyWaitMs);
    while (!deadline.hasExpired()) {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(kReplyBufferSize, Qt::Uninitialized);
            QHostAddress sender;
            quint16 senderPort = 0;
            const qint64 size = socket.readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
            if (size <= 0)
                continue;
            datagram.truncate(size);
            const bool fromServer =
                sender.isEqual(server, QHostAddress::ConvertV4MappedToIPv4) && senderPort == kDnsPort;
            if (fromServer && carriesId(datagram, query))
                return datagram;
        }
        waitFor(socket, &QIODevice::readyRead, deadline);
    }
    return {};
}

bool truncated(const QByteArray &reply)
{
    return reply.size() >= 3 && (quint8(reply[2]) & 0x02);
}

// The same question over TCP (two length bytes before each message), for an answer too long
// for a datagram.
QByteArray askOverTcp(const QHostAddress &server, const QByteArray &query)
{
    QDeadlineTimer deadline(kReplyWaitMs);
    QTcpSocket socket;
    socket.connectToHost(server, kDnsPort);
    while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired() &&
           socket.state() != QAbstractSocket::UnconnectedState)
        waitFor(socket, &QAbstractSocket::stateChanged, deadline);
    if (socket.state() != QAbstractSocket::ConnectedState)
        return {};
    socket.write(QByteArray(1, char(query.size() >> 8)) + char(query.size() & 0xFF) + query);
    QByteArray received;
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        received += socket.readAll();
        if (received.size() >= 2) {
            const qsizetype length = quint8(received[0]) << 8 | quint8(received[1]);
            if (received.size() >= 2 + length) {
                const QByteArray reply = received.mid(2, length);
                return carriesId(reply, query) ? reply : QByteArray();
            }
        }
        waitFor(socket, &QIODevice::readyRead, deadline);
    }
    return {};
}

} // namespace

void FindNameServers()
{
    const platform::NetworkParameters parameters = platform::readNetworkParameters();
    QString serverText;
    for (const QString &server : parameters.dnsServers)
        serverText += cleaned(server) + QLatin1Char(',');
    QString domain = cleaned(parameters.domain);

    serverText.replace(QLatin1Char(' '), QLatin1Char(','));
    if (serverText.endsWith(QLatin1Char(',')))
        serverText.chop(1);
    ModuleState &s = state();
    s.servers = serverText.isEmpty() ? QStringList() : serverText.split(QLatin1Char(','));
    s.localDomain = domain;

    if (domain.isEmpty() && !s.servers.isEmpty()) {
        domain = platform::hostNameOfAddress(s.servers.first());
        const qsizetype dot = domain.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            s.localDomain = domain.mid(dot + 1);
    }
    const QStringList parts = domain.split(QLatin1Char('.'));
    s.baseDomain = parts.size() < 2 ? domain : parts.mid(parts.size() - 2).join(QLatin1Char('.'));
}

QByteArray BuildQuery(const QString &domain)
{
    return BuildQuery(domain, kMxType, kQueryId);
}

QByteArray BuildQuery(const QString &domain, quint16 type, quint16 id)
{
    QByteArray query;
    query.append(char(id >> 8)).append(char(id & 0xFF));
    query.append("\x01\x00", 2);                         // standard query, recursion desired
    query.append("\x00\x01\x00\x00\x00\x00\x00\x00", 8); // one question, nothing else
    for (const QString &label : domain.split(QLatin1Char('.'))) {
        const QByteArray bytes = label.toLatin1();
        query.append(char(bytes.size())).append(bytes);
    }
    query.append('\0');
    query.append(char(type >> 8)).append(char(type & 0xFF));
    query.append("\x00\x01", 2); // class IN
    return query;
}

QByteArray AskNameServer(const QByteArray &query, DnsFailure &failure)
{
    ModuleState &s = state();
    if (s.servers.isEmpty())
        FindNameServers();
    failure = DnsFailure::None;
    if (s.servers.isEmpty()) {
        failure = DnsFailure::NoServer;
        return {};
    }
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        failure = DnsFailure::NoSocket;
        return {};
    }
    const QHostAddress server(platform::resolveIPv4(s.servers.first()));
    if (server.isNull()) {
        failure = DnsFailure::NoServerAddress;
        return {};
    }
    if (socket.writeDatagram(query, server, kDnsPort) <= 0) {
        failure = DnsFailure::SendFailed;
        return {};
    }
    QByteArray reply = receiveReply(socket, server, query);
    if (truncated(reply))
        reply = askOverTcp(server, query);
    if (reply.isEmpty())
        failure = DnsFailure::NoReply;
    return reply;
}

QString LookupMX(const QString &domain)
{
    ModuleState &s = state();
    if (s.servers.isEmpty())
        FindNameServers();
    if (s.servers.isEmpty())
        throw MXQueryError(QStringLiteral("No DNS entries found, MX Query cannot contine."));
    const QString queried = domain.isEmpty() ? s.localDomain : domain;
    if (queried.size() <= 4)
        throw MXQueryError(QStringLiteral("No Valid Domain Specified"));
    s.currentDomain = queried;

    DnsFailure failure = DnsFailure::None;
    const QByteArray reply = AskNameServer(BuildQuery(queried), failure);
    if (failure == DnsFailure::SendFailed)
        throw MXQueryError(QStringLiteral("Problem sending MX query"));
    if (failure == DnsFailure::NoReply)
        throw MXQueryError(QStringLiteral("Problem receiving MX query"));
    if (reply.isEmpty())
        return {};

    const quint16 answerCount = reply.size() >= 8 ? quint16(quint8(reply[6]) << 8 | quint8(reply[7])) : 0;
    if (answerCount != 0)
        return BestExchange(reply);
    const qsizetype dot = s.currentDomain.indexOf(QLatin1Char('.'));
    if (s.baseDomain.isEmpty() || dot < 0 || s.currentDomain.indexOf(s.baseDomain, 1, Qt::CaseInsensitive) < 1)
        return {};
    return LookupMX(s.currentDomain.mid(dot + 1));
}

QStringList ServerList()
{
    return state().servers;
}

QString LocalDomain()
{
    return state().localDomain;
}

QString BaseDomain()
{
    return state().baseDomain;
}

void resetForTesting()
{
    state() = ModuleState();
}

} // namespace modMXQuery
