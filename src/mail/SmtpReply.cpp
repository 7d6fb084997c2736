#include "mail/SmtpReply.h"

QList<QByteArray> SmtpReply::lines() const
{
    QList<QByteArray> result;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            result.append(line.endsWith('\r') ? line.chopped(1) : line);
    }
    return result;
}

void ReplyAssembler::reset(Protocol protocol)
{
    m_protocol = protocol;
    m_pop3MultiLine = false;
    m_buffer.clear();
}

bool ReplyAssembler::append(const QByteArray &data)
{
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
    reply.text = m_buffer.left(length);
    m_buffer.remove(0, length);
    if (m_protocol == Protocol::Pop3)
        m_pop3MultiLine = false;
    return true;
}

// Length of the first complete reply in the buffer, 0 when it is not complete yet.
qsizetype ReplyAssembler::completeReplyLength() const
{
    qsizetype lineStart = 0;
    bool firstLine = true;
    while (lineStart < m_buffer.size()) {
        const qsizetype lineFeed = m_buffer.indexOf('\n', lineStart);
        if (lineFeed < 0)
            return 0;
        const qsizetype lineEnd = lineFeed + 1;
        QByteArray line = m_buffer.mid(lineStart, lineEnd - lineStart).trimmed();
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
