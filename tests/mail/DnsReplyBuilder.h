/*
 * Builds a DNS reply in memory for parser tests. The constructor writes the header and the
 * question, and each record call appends one answer and patches the answer count in the header in
 * place, so the count always matches unless setAnswerCount later overwrites it. Every number is
 * written as two bytes, high byte first.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Builds DNS replies byte by byte for the answer-walk tests.
class DnsReplyBuilder {
public:
    explicit DnsReplyBuilder(quint16 id = 0x11DF, const QByteArray &question = name("example.test"))
    {
        number(id);
        m_bytes.append("\x81\x80", 2);
        number(1);
        // Id, flags and question count take six bytes, so the answer count sits at offset 6. After
        // the three counts the header ends at offset 12, where the question name starts; this is
        // why mx's default owner is pointer(12).
        m_answerCountAt = m_bytes.size();
        number(0).number(0).number(0);
        m_bytes += question;
        number(15).number(1);
    }

    static QByteArray name(const QString &dotted)
    {
        QByteArray bytes;
        for (const QString &label : dotted.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            bytes += char(label.size()) + label.toLatin1();
        return bytes + '\0';
    }
    // Following the DNS message format, the top two bits of the first byte mark a compression
    // pointer: pointer(12) gives 0xC0 0x0C.
    static QByteArray pointer(int offset) { return QByteArray(1, char(0xC0 | offset >> 8)) + char(offset & 0xFF); }

    DnsReplyBuilder &mx(int preference, const QByteArray &exchange, const QByteArray &owner = pointer(12))
    {
        return record(15, owner, QByteArray(1, char(preference >> 8)) + char(preference & 0xFF) + exchange);
    }
    DnsReplyBuilder &record(int type, const QByteArray &owner, const QByteArray &data)
    {
        m_bytes += owner;
        // The two zero numbers fill the four-byte TTL, and the data length goes ahead of the data.
        number(type).number(1).number(0).number(0).number(data.size());
        m_bytes += data;
        setAnswerCount(answerCount() + 1);
        return *this;
    }
    DnsReplyBuilder &setAnswerCount(int count)
    {
        m_bytes[m_answerCountAt] = char(count >> 8);
        m_bytes[m_answerCountAt + 1] = char(count & 0xFF);
        return *this;
    }
    int answerCount() const { return quint8(m_bytes[m_answerCountAt]) << 8 | quint8(m_bytes[m_answerCountAt + 1]); }
    int size() const { return int(m_bytes.size()); }
    QByteArray bytes() const { return m_bytes; }

private:
    DnsReplyBuilder &number(int value)
    {
        // Only the low 16 bits of the value are kept.
        m_bytes.append(char(value >> 8)).append(char(value & 0xFF));
        return *this;
    }

    QByteArray m_bytes;
    qsizetype m_answerCountAt = 0;
};
