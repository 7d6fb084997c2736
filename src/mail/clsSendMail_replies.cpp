// What the servers say and what the socket reports: replies set the flags the waits look at.
#include "mail/MailComposer.h"
#include "mail/MailSocket.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include <cmath>

void clsSendMail::OnConnected()
{
    m_conv.Connected = true;
}

void clsSendMail::OnEncrypted()
{
    m_conv.Encrypted = true;
    if (m_conv.Pop3Mode && m_conv.pop3Step == ConversationState::Pop3Step::StartTls) {
        m_conv.pop3Step = ConversationState::Pop3Step::User;
        socket().sendLine("USER " + m_Username.toUtf8());
    }
}

void clsSendMail::OnDisconnected()
{
    m_conv.Connected = false;
}

void clsSendMail::OnFailed(const QString &description)
{
    Fail(description);
}

void clsSendMail::OnReply(const SmtpReply &reply)
{
    if (m_conv.Pop3Mode) {
        OnPop3Reply(reply);
        return;
    }
    if (m_conv.RepliesOutstanding > 0) {
        // A reply to a command sent ahead: the transaction takes it in its turn.
        if (--m_conv.RepliesOutstanding == 0)
            m_conv.PipelineDrained = true;
        if (reply.code() == "354")
            m_conv.ServerAwaitsData = true;
        if (!m_conv.Closing && !m_Aborted) {
            m_conv.QueuedReplies.append(reply);
            m_conv.ReplyQueued = true;
        }
        return;
    }
    HandleReply(reply);
}

void clsSendMail::HandleReply(const SmtpReply &reply)
{
    const ReplyCode code = reply.code();
    if (m_conv.Closing || m_Aborted) {
        // Only the answer to QUIT still matters.
        m_conv.ReplyOk = m_conv.ReplyOk || code == "221";
        return;
    }
    if (m_conv.AwaitingHello && (code == "500" || code == "502" || code == "504")) {
        // The server does not know EHLO: the greeting is repeated with HELO.
        m_conv.EhloRefused = true;
        m_conv.ReplyOk = true;
    } else if (code == "220" || code == "221" || code == "251") {
        m_conv.ReplyOk = true;
    } else if (code == "250") {
        m_conv.ReplyOk = true;
        m_LastReply = reply.text;
        // Only the EHLO reply announces extensions; every other reply is just an answer.
        if (!m_conv.AwaitingHello)
            return;
        m_conv.AuthLoginOffered = m_conv.AuthLoginOffered || reply.offersAuthMechanism("LOGIN");
        m_conv.AuthPlainOffered = m_conv.AuthPlainOffered || reply.offersAuthMechanism("PLAIN");
        m_conv.AuthParameter = m_conv.AuthParameter || reply.text.toLower().contains("auth=login");
        m_conv.StartTlsOffered = m_conv.StartTlsOffered || reply.offersExtension("STARTTLS");
        m_conv.PipeliningOffered = m_conv.PipeliningOffered || reply.offersExtension("PIPELINING");
    } else if (code == "235") {
        m_conv.AuthAccepted = true;
    } else if (code == "334") {
        const QString prompt =
            DecodeBase64String(QString::fromLatin1(reply.text.mid(3)).trimmed().remove(QLatin1String("\r\n")));
        if (prompt.contains(QLatin1String("username"), Qt::CaseInsensitive))
            socket().sendLine(MailSocket::base64Line(m_Username.toUtf8()));
        else if (prompt.contains(QLatin1String("password"), Qt::CaseInsensitive))
            socket().sendLine(MailSocket::base64Line(m_Password.toUtf8()));
        else
            socket().sendLine("*");
    } else if (code == "354") {
        m_conv.DataReady = true;
        m_conv.ServerAwaitsData = true;
    } else if (code != "211" && code != "214") {
        Fail(QString::fromLatin1(reply.text));
    }
}

// The POP3 login: CAPA, STLS when offered (unless the connection is encrypted already), USER,
// PASS and QUIT, each sent on the "+OK" to the one before.
void clsSendMail::OnPop3Reply(const SmtpReply &reply)
{
    using Step = ConversationState::Pop3Step;
    const bool ok = reply.code() == "+OK";
    if (m_Aborted || m_conv.pop3Step == Step::Done)
        return;
    if (!ok && m_conv.pop3Step != Step::Capabilities) {
        m_conv.Pop3Done = false;
        m_conv.pop3Step = Step::Greeting;
        Fail(QString::fromLatin1(reply.text));
        return;
    }
    // Credentials travel as UTF-8, as today's servers expect (RFC 4616, RFC 4954, RFC 6856).
    const QByteArray user = "USER " + m_Username.toUtf8();
    switch (m_conv.pop3Step) {
    case Step::Greeting:
        if (socket().isEncrypted()) {
            m_conv.pop3Step = Step::User;
            socket().sendLine(user);
        } else {
            m_conv.pop3Step = Step::Capabilities;
            socket().expectPop3MultiLine();
            socket().sendLine("CAPA");
        }
        break;
    case Step::Capabilities:
        if (ok && reply.offersExtension("STLS")) {
            m_conv.pop3Step = Step::StartTls;
            socket().sendLine("STLS");
        } else {
            m_conv.pop3Step = Step::User;
            socket().sendLine(user);
        }
        break;
    case Step::StartTls:
        socket().startTls(); // USER follows once the connection is encrypted
        break;
    case Step::User:
        m_conv.pop3Step = Step::Password;
        socket().sendLine("PASS " + m_Password.toUtf8());
        break;
    case Step::Password:
        m_conv.pop3Step = Step::Quit;
        m_conv.Closing = true;
        socket().sendLine("QUIT");
        break;
    case Step::Quit:
        m_conv.pop3Step = Step::Done;
        m_conv.Pop3Done = true;
        break;
    case Step::Done:
        break;
    }
}

void clsSendMail::OnBytesWritten(qint64 sent, qint64 remaining)
{
    m_conv.ChunkSent = true;
    m_conv.BytesRemaining = remaining;
    // QUIT after a refusal is no part of the mail: its bytes move no percentage.
    if (!m_conv.InTransaction || m_conv.Closing)
        return;
    // Commands sent ahead are counted one by one as their replies are taken, as in lock-step.
    const qint64 ahead = std::min(sent, m_conv.BytesSentAhead);
    m_conv.BytesSentAhead -= ahead;
    if (sent > ahead)
        CountSentBytes(sent - ahead);
}

void clsSendMail::CountSentBytes(qint64 bytes)
{
    m_conv.BytesSent += bytes;
    int percent = 0;
    if (m_conv.EstimatedSize > 0)
        percent = int(std::min<qint64>(100, std::llround(double(m_conv.BytesSent) / m_conv.EstimatedSize * 100)));
    if (percent != m_conv.LastPercent) {
        m_conv.LastPercent = percent;
        if (socket().isConnected())
            emit Progress(percent);
    }
}

// Lengths in characters; "\" in the arithmetic is integer division.
qint64 clsSendMail::EstimateMessageSize() const
{
    auto base64Length = [](qint64 length) { return 4 * length / 3; };
    qint64 size = m_mail->estimatedSize();
    if (m_UseAuthentication) {
        size += m_from.size() + 25;
        if (!m_Username.isEmpty())
            size += base64Length(m_Username.size());
        if (!m_Password.isEmpty())
            size += base64Length(m_Password.size());
    }
    return size;
}
