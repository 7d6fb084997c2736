#include "mail/SmtpReply.h"

#include <algorithm>
#include <cctype>

QList<QByteArray> SmtpReply::lines() const
{
    QList<QByteArray> result;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            result.append(line.endsWith('\r') ? line.chopped(1) : line);
    }
    return result;
}

namespace {

// An EHLO line without its "250-" or "250 ", upper-cased; a POP3 line as it is.
QByteArray capabilityOf(const QByteArray &line)
{
    const bool smtpLine = line.size() >= 4 && (line.at(3) == '-' || line.at(3) == ' ') &&
                          std::isdigit(static_cast<unsigned char>(line.at(0)));
    return (smtpLine ? line.mid(4) : line).trimmed().toUpper();
}

} // namespace

bool SmtpReply::offersExtension(const QByteArray &keyword) const
{
    // The first line names the server, not an extension.
    for (const QByteArray &line : lines().mid(1)) {
        const QByteArray capability = capabilityOf(line);
        if (capability == keyword || capability.startsWith(keyword + ' '))
            return true;
    }
    return false;
}

bool SmtpReply::offersAuthMechanism(const QByteArray &mechanism) const
{
    for (const QByteArray &line : lines()) {
        const QByteArray capability = capabilityOf(line);
        if (capability.startsWith("AUTH ") || capability.startsWith("AUTH=")) {
            if (capability.mid(5).simplified().split(' ').contains(mechanism))
                return true;
        }
    }
    return false;
}

std::optional<qint64> SmtpReply::announcedSize() const
{
    for (const QByteArray &line : lines().mid(1)) {
        const QList<QByteArray> words = capabilityOf(line).simplified().split(' ');
        if (words.size() < 2 || words.first() != "SIZE")
            continue;
        bool number = false;
        const qint64 size = words.at(1).toLongLong(&number);
        return number && size > 0 ? std::optional<qint64>(size) : std::nullopt;
    }
    return std::nullopt;
}

bool SmtpReply::offersSaslMechanism(const QByteArray &mechanism) const
{
    for (const QByteArray &line : lines().mid(1)) {
        const QByteArray capability = capabilityOf(line);
        if (capability.startsWith("SASL ") && capability.mid(5).simplified().split(' ').contains(mechanism))
            return true;
    }
    return false;
}

QByteArray SmtpReply::enhancedCode() const
{
    // "550 5.4.5 text" or "550-5.4.5 text": class, subject and detail, each a number.
    const QByteArray first = lines().value(0);
    if (first.size() < 9 || (first.at(3) != ' ' && first.at(3) != '-'))
        return {};
    const QByteArray code = first.mid(4).split(' ').value(0);
    const QList<QByteArray> parts = code.split('.');
    const auto number = [](const QByteArray &part) {
        return !part.isEmpty() && part.size() <= 3 &&
               std::all_of(part.cbegin(), part.cend(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    if (parts.size() != 3 || (parts[0] != "4" && parts[0] != "5") || !number(parts[1]) || !number(parts[2]))
        return {};
    return code;
}

bool SmtpReply::refusesSender() const
{
    const ReplyCode reply = code();
    if (reply == "421" || reply == "432" || reply == "454")
        return true;
    const QByteArray enhanced = enhancedCode();
    const QByteArray lower = text.toLower();
    const auto names = [&lower](std::initializer_list<const char *> words) {
        return std::any_of(words.begin(), words.end(), [&lower](const char *word) { return lower.contains(word); });
    };
    if (enhanced.endsWith(".4.5"))
        return true;
    if (enhanced == "5.2.0")
        return names({"quota"});
    if (enhanced.startsWith("4.7."))
        return names({"limit", "quota", "too many", "exceeded", "throttl"});
    return false;
}

void ReplyAssembler::reset(Protocol protocol)
{
    m_protocol = protocol;
    m_pop3MultiLine = false;
    m_buffer.clear();
}

bool ReplyAssembler::append(QByteArrayView data)
{
    // Usually the buffer is empty: the last read ended with a whole reply.
    if (m_buffer.isEmpty())
        m_buffer = data.toByteArray();
    else
        m_buffer.append(data);
    if (m_buffer.size() > kMaxReplyBytes && completeReplyLength() == 0) {
        m_buffer.clear();
        return false;
    }
    return true;
}

bool ReplyAssembler::takeReply(SmtpReply &reply)
{
    const qsizetype length = completeReplyLength();
    if (length == 0)
        return false;
    if (length == m_buffer.size()) {
        reply.text = std::exchange(m_buffer, QByteArray()); // the usual case: one reply per read
    } else {
        reply.text = m_buffer.left(length);
        m_buffer.remove(0, length);
    }
    if (m_protocol == Protocol::Pop3)
        m_pop3MultiLine = false;
    return true;
}

// Length of the first complete reply in the buffer, 0 when it is not complete yet.
qsizetype ReplyAssembler::completeReplyLength() const
{
    const QByteArrayView buffer(m_buffer);
    qsizetype lineStart = 0;
    bool firstLine = true;
    while (lineStart < buffer.size()) {
        const qsizetype lineFeed = buffer.indexOf('\n', lineStart);
        if (lineFeed < 0)
            return 0;
        const qsizetype lineEnd = lineFeed + 1;
        const QByteArrayView line = buffer.sliced(lineStart, lineEnd - lineStart).trimmed();
        if (m_protocol == Protocol::Smtp) {
            if (line.size() < 4 || line.at(3) != '-')
                return lineEnd;
        } else {
            const bool multiLine = m_pop3MultiLine && line.startsWith("+OK");
            if (firstLine && !multiLine)
                return lineEnd;
            if (!firstLine && line == ".")
                return lineEnd;
        }
        firstLine = false;
        lineStart = lineEnd;
    }
    return 0;
}
