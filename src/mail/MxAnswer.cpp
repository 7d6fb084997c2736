#include "mail/MxAnswer.h"

#include "mail/DnsReplyReader.h"

namespace modMXQuery {

namespace {
constexpr int kMxType = 15;
} // namespace

QString BestExchange(const QByteArray &reply)
{
    const DnsReplyReader reader(reply);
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
