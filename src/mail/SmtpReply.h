#pragma once

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <optional>

// The first three characters of a reply, upper-cased ("250", "+OK", "-ER"), held without an
// allocation: several replies come for every mail.
class ReplyCode {
public:
    explicit ReplyCode(QByteArrayView text) : m_size(std::min<qsizetype>(text.size(), 3))
    {
        for (qsizetype i = 0; i < m_size; ++i)
            m_code[i] = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
    }
    friend bool operator==(const ReplyCode &code, QByteArrayView other)
    {
        return QByteArrayView(code.m_code, code.m_size) == other;
    }

private:
    char m_code[3] = {};
    qsizetype m_size;
};

// One complete server reply: every line as received, each with its line end.
struct SmtpReply {
    QByteArray text;

    // The first three characters select the handling.
    ReplyCode code() const { return ReplyCode(text); }
    // The lines without their line ends.
    QList<QByteArray> lines() const;
    // Whether a line of an EHLO reply (or of a POP3 capability list) names the extension.
    bool offersExtension(const QByteArray &keyword) const;
    // Whether the AUTH keyword ("AUTH PLAIN LOGIN" or "AUTH=LOGIN") lists the mechanism.
    bool offersAuthMechanism(const QByteArray &mechanism) const;
    // Whether a POP3 capability list's SASL line lists the mechanism (RFC 5034).
    bool offersSaslMechanism(const QByteArray &mechanism) const;
    // The largest message an EHLO reply announces ("250-SIZE 1000000"); nothing for no
    // limit or "SIZE 0".
    std::optional<qint64> announcedSize() const;
    // The enhanced status code after the reply code ("5.4.5"), or empty.
    QByteArray enhancedCode() const;
    // Whether the reply refuses the sender as a whole for now (its quota, its rate, its
    // connections) rather than one recipient or one mail: a 421, 432 or 454, an enhanced code
    // x.4.5, a 5.2.0 that names a quota, a 4.7.x that names a limit.
    bool refusesSender() const;
};

// Builds complete replies from received data however TCP splits or joins it. An SMTP reply
// ends with its first line that is not "NNN-"; a POP3 reply is one line, or a "+OK" and the
// lines up to "." when a multi-line reply is awaited. Memory stays bounded: data that does
// not form a reply within kMaxReplyBytes is a protocol error.
class ReplyAssembler {
public:
    enum class Protocol { Smtp, Pop3 };
    static constexpr qsizetype kMaxReplyBytes = 64 * 1024;

    void reset(Protocol protocol);
    Protocol protocol() const { return m_protocol; }
    // The next POP3 "+OK" reply runs up to a line holding ".".
    void expectPop3MultiLine() { m_pop3MultiLine = true; }

    // Appends received data; false when it overruns the limit (the buffer is then dropped).
    bool append(QByteArrayView data);
    // Takes the next complete reply; false when none is complete yet.
    bool takeReply(SmtpReply &reply);

private:
    qsizetype completeReplyLength() const;

    Protocol m_protocol = Protocol::Smtp;
    bool m_pop3MultiLine = false;
    QByteArray m_buffer;
};
