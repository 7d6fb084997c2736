#pragma once

#include <QByteArray>
#include <QtGlobal>

// One ICMP echo request and its reply (IPv4).
namespace platform {

struct EchoReply {
    bool received = false;  // a matching echo reply arrived within the time-out
    quint32 address = 0;    // replying address, network byte order as stored on this machine
    quint32 roundTripMs = 0;
    QByteArray data;        // the echoed data
};

// Sends one echo request with `data` to `target` (network byte order) and waits up to
// `timeoutMs` for the reply. Tries the unprivileged datagram socket first, then the raw
// socket (root). When neither can be opened, nothing is received.
EchoReply sendEcho(quint32 target, const QByteArray &data, int timeoutMs);

} // namespace platform
