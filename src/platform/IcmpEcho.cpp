/*
 * Sends one ICMP echo request and waits for its reply, trying an unprivileged datagram ICMP socket
 * first and falling back to a raw socket. The request packet is built by hand with its own
 * checksum. Replies are read in a loop against one overall deadline, and packets that are not the
 * matching reply are discarded. Raw sockets also have their IP header skipped and the identifier
 * checked.
 */
#include "platform/IcmpEcho.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kHeaderSize = 8;

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a zero
// low byte, carries are folded back, and the complement is returned in network byte order so it
// can be copied straight into the header.
quint16 checksum(const unsigned char *bytes, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2)
        sum += quint32(bytes[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(quint16(~sum));
}

// Owns a descriptor and closes it on destruction; a negative value means no socket, so a failed
// open needs no special path.
class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

EchoReply sendEcho(quint32 target, const QByteArray &data, int timeoutMs)
{
    EchoReply reply;
    bool raw = false;
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    int fd = socket.fd();
    // The raw socket is opened only when the datagram socket failed; otherwise it holds -1.
    Socket rawSocket(fd < 0 ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1);
    if (fd < 0) {
        fd = rawSocket.fd();
        raw = true;
    }
    if (fd < 0)
        return reply;

    // The kernel replaces the identifier of a datagram socket with its own port.
    const quint16 identifier = quint16(::getpid() & 0xFFFF);
    const quint16 sequence = 1;
    // Zero-filled: type is set below, code stays 0, and the checksum field is still zero when the
    // sum is taken over the whole packet.
    QByteArray packet(kHeaderSize + data.size(), '\0');
    auto *p = reinterpret_cast<unsigned char *>(packet.data());
    p[0] = ICMP_ECHO;
    p[4] = identifier >> 8;
    p[5] = identifier & 0xFF;
    p[6] = sequence >> 8;
    p[7] = sequence & 0xFF;
    std::memcpy(p + kHeaderSize, data.constData(), size_t(data.size()));
    const quint16 sum = checksum(p, size_t(packet.size()));
    std::memcpy(p + 2, &sum, 2);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target;
    QElapsedTimer clock;
    clock.start();
    if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        return reply;

    unsigned char buffer[65536];
    for (;;) {
        // The remaining time is recomputed on each pass, so unrelated packets do not extend the
        // overall wait.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return reply;
        pollfd waiter{fd, POLLIN, 0};
        // A poll timeout or error ends the wait with no reply.
        if (::poll(&waiter, 1, int(left)) <= 0)
            return reply;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        // A failed or empty read is retried until the deadline.
        if (got <= 0)
            continue;
        size_t offset = 0;
        if (raw) {
            // The raw socket delivers the IP header too, and sees our own request.
            if (got < 20)
                continue;
            // The low nibble of the first byte is the IP header length in 32-bit words, e.g. 0x45
            // gives 20 bytes.
            offset = size_t(buffer[0] & 0x0F) * 4;
        }
        if (size_t(got) < offset + kHeaderSize)
            continue;
        const unsigned char *icmp = buffer + offset;
        // The identifier is compared only on the raw socket, because a datagram socket's reply
        // carries the kernel's value instead of ours.
        const bool ourReply = icmp[0] == ICMP_ECHOREPLY && from.sin_addr.s_addr == target
                              && (!raw || (icmp[4] == (identifier >> 8) && icmp[5] == (identifier & 0xFF)))
                              && icmp[6] == (sequence >> 8) && icmp[7] == (sequence & 0xFF);
        if (!ourReply)
            continue;
        reply.received = true;
        reply.address = from.sin_addr.s_addr;
        // Measured from before sendto, so it includes the send and all skipped packets.
        reply.roundTripMs = quint32(clock.elapsed());
        reply.data = QByteArray(reinterpret_cast<const char *>(icmp + kHeaderSize), qsizetype(size_t(got) - offset - kHeaderSize));
        return reply;
    }
}

} // namespace platform
