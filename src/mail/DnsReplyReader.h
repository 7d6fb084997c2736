#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace modMXQuery {

// Reads numbers and names of a DNS reply. Every read stays inside the received datagram: a
// name cut short, or whose compression pointers loop, is no name.
class DnsReplyReader {
public:
    explicit DnsReplyReader(const QByteArray &reply) : m_reply(reply) {}

    std::optional<quint16> readNumber(qsizetype &position) const
    {
        if (position < 0 || position + 2 > m_reply.size())
            return std::nullopt;
        const quint16 value = quint16(quint8(m_reply[position]) << 8 | quint8(m_reply[position + 1]));
        position += 2;
        return value;
    }

    bool skip(qsizetype &position, qsizetype count) const
    {
        if (position + count > m_reply.size())
            return false;
        position += count;
        return true;
    }

    // Reads the name at `position` and moves past it (past the first pointer when there is one).
    std::optional<QString> readName(qsizetype &position) const
    {
        // A name of at most 255 bytes cannot need more pointers than this; more means a loop.
        constexpr int kMaxPointers = 128;
        QString name;
        qsizetype at = position;
        std::optional<qsizetype> continueAfter;
        for (int pointers = 0;;) {
            if (at >= m_reply.size())
                return std::nullopt;
            const quint8 length = quint8(m_reply[at]);
            if (length == 0) {
                position = continueAfter.value_or(at + 1);
                return name;
            }
            if ((length & 0xC0) == 0xC0) {
                if (at + 2 > m_reply.size() || ++pointers > kMaxPointers)
                    return std::nullopt;
                if (!continueAfter)
                    continueAfter = at + 2;
                at = qsizetype(length & 0x3F) << 8 | quint8(m_reply[at + 1]);
                continue;
            }
            if (at + 1 + length > m_reply.size())
                return std::nullopt;
            if (!name.isEmpty())
                name += QLatin1Char('.');
            name += QString::fromLatin1(m_reply.constData() + at + 1, length);
            at += 1 + length;
        }
    }

    // `count` bytes from `position`, or nothing when the reply ends before.
    std::optional<QByteArray> readBytes(qsizetype position, qsizetype count) const
    {
        if (position < 0 || count < 0 || position + count > m_reply.size())
            return std::nullopt;
        return m_reply.mid(position, count);
    }

private:
    const QByteArray &m_reply;
};

} // namespace modMXQuery
