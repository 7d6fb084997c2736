#include "mail/MxAnswer.h"

#include <optional>

namespace modMXQuery {

namespace {

constexpr int kMxType = 15;
// A name of at most 255 bytes cannot need more pointers than this; more means a loop.
constexpr int kMaxPointers = 128;

class ReplyReader {
public:
    explicit ReplyReader(const QByteArray &reply) : m_reply(reply) {}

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

private:
    const QByteArray &m_reply;
};

} // namespace

QString BestExchange(const QByteArray &reply)
{
    const ReplyReader reader(reply);
    qsizetype position = 6;
    const std::optional<quint16> answerCount = reader.readNumber(position);
    position = 12;
    if (!answerCount || !reader.readName(position) || !reader.skip(position, 4))
        return {};

    QString best;
    int bestPreference = -1;
    for (int answer = 0; answer < *answerCount; ++answer) {
        if (!reader.readName(position))
            break;
        const std::optional<quint16> type = reader.readNumber(position);
        if (!type || *type != kMxType || !reader.skip(position, 8))
            break;
        const std::optional<quint16> preference = reader.readNumber(position);
        const std::optional<QString> exchange = preference ? reader.readName(position) : std::nullopt;
        if (!exchange)
            break;
        if (exchange->trimmed().isEmpty())
            continue;
        if (bestPreference < 0 || *preference < bestPreference) {
            best = *exchange;
            bestPreference = *preference;
        }
    }
    return best;
}

} // namespace modMXQuery
