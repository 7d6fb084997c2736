// What the servers say and what the socket reports: each event moves the conversation on and wakes the wait.
#include "mail/MailComposer.h"
#include "mail/MailSocket.h"
#include "mail/SaslMechanism.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include <cmath>

// Every event wakes the wait in progress, which then looks whether what it awaits has come.
void clsSendMail::OnConnected()
{
    if (m_conv.pop3 == Pop3Step::Connection)
        m_conv.pop3 = Pop3Step::Greeting;
    else if (m_conv.step == SmtpStep::Connection)
        m_conv.step = SmtpStep::Greeting220;
    WakeWait();
}

void clsSendMail::OnEncrypted()
{
    if (m_conv.pop3 == Pop3Step::StartTls)
        SendPop3Login();
    WakeWait();
}

void clsSendMail::OnDisconnected()
{
    m_conv.step = SmtpStep::Closed;
    WakeWait();
}

void clsSendMail::OnFailed(const QString &description)
{
    Fail(description);
    WakeWait();
}

void clsSendMail::OnReply(const SmtpReply &reply)
{
    if (m_conv.repliesOwed > 0)
        --m_conv.repliesOwed;
    if (m_conv.pop3 != Pop3Step::None && m_conv.step != SmtpStep::QuitReply) {
        OnPop3Reply(reply);
    } else if (m_conv.step == SmtpStep::MessageText) {
        // The server speaks while it should be reading the message: it refuses the mail.
        Fail(QString::fromLatin1(reply.text));
    } else if (m_conv.step != SmtpStep::Idle) {
        // Taken in order by the step that awaits it. Between mails nothing is awaited: what a
        // server says then (its parting words before it hangs up) is passed over.
        m_conv.replies.append(reply);
    }
    WakeWait();
}

// The POP3 login: CAPA, STLS when offered (unless the connection is encrypted already), USER,
// PASS and QUIT, each sent on the "+OK" to the one before.
void clsSendMail::OnPop3Reply(const SmtpReply &reply)
{
    using Step = Pop3Step;
    const bool ok = reply.code() == "+OK";
    if (m_Aborted || m_conv.pop3 == Step::Done)
        return;
    // A refused OAuth2 login: the challenge with the reason is answered, then the "-ERR" comes.
    if (m_conv.pop3 == Step::OAuth && reply.text.startsWith("+ ")) {
        m_conv.pop3 = Step::OAuthRefused;
        m_conv.pop3OAuthChallenge = reply.text.mid(2).trimmed();
        socket().sendLine(SaslMechanism::errorChallengeAnswer(SaslMechanism::Mechanism::XOAuth2));
        return;
    }
    if (m_conv.pop3 == Step::OAuthRefused || (!ok && m_conv.pop3 == Step::OAuth)) {
        Fail(SaslMechanism::explain(SaslMechanism::readErrorChallenge(m_conv.pop3OAuthChallenge),
                                    QString::fromUtf8(reply.text)));
        return;
    }
    if (!ok && m_conv.pop3 != Step::Capabilities) {
        Fail(QString::fromLatin1(reply.text));
        return;
    }
    switch (m_conv.pop3) {
    case Step::Greeting:
        // Whether the server takes XOAUTH2 only its capabilities tell.
        if (socket().isEncrypted() && m_pop3AccessToken.isEmpty()) {
            SendPop3Login();
        } else {
            m_conv.pop3 = Step::Capabilities;
            socket().expectPop3MultiLine();
            socket().sendLine("CAPA");
        }
        break;
    case Step::Capabilities:
        m_conv.pop3XOAuth2 = ok && reply.offersSaslMechanism("XOAUTH2");
        if (ok && reply.offersExtension("STLS") && !socket().isEncrypted()) {
            m_conv.pop3 = Step::StartTls;
            socket().sendLine("STLS");
        } else {
            SendPop3Login();
        }
        break;
    case Step::StartTls:
        socket().startTls(); // USER follows once the connection is encrypted
        break;
    case Step::User:
        m_conv.pop3 = Step::Password;
        socket().sendLine("PASS " + m_Password.toUtf8());
        break;
    case Step::Password:
    case Step::OAuth:
        m_conv.pop3 = Step::Quit;
        socket().sendLine("QUIT");
        break;
    case Step::Quit:
        m_conv.pop3 = Step::Done;
        break;
    case Step::None:
    case Step::Connection:
    case Step::OAuthRefused:
    case Step::Done:
        break;
    }
}

// XOAUTH2 with the access token where the server offers it, else USER and PASS. Credentials
// travel as UTF-8, as today's servers expect (RFC 4616, RFC 4954, RFC 6856).
void clsSendMail::SendPop3Login()
{
    if (!m_pop3AccessToken.isEmpty() && m_conv.pop3XOAuth2) {
        m_conv.pop3 = Pop3Step::OAuth;
        socket().sendLine("AUTH XOAUTH2 " + SaslMechanism::initialResponse(SaslMechanism::Mechanism::XOAuth2,
                                                                           m_Username, m_pop3AccessToken, m_POP3Host,
                                                                           m_POP3Port));
        return;
    }
    m_conv.pop3 = Pop3Step::User;
    socket().sendLine("USER " + m_Username.toUtf8());
}

void clsSendMail::OnBytesWritten(qint64 sent)
{
    WakeWait();
    // QUIT after a refusal is no part of the mail: its bytes move no percentage.
    TransferProgress &progress = m_conv.progress;
    if (!progress.counting || m_conv.closing())
        return;
    // Commands sent ahead are counted one by one as their replies are taken, as in lock-step.
    const qint64 ahead = std::min(sent, progress.bytesAhead);
    progress.bytesAhead -= ahead;
    if (sent > ahead)
        CountSentBytes(sent - ahead);
}

void clsSendMail::CountSentBytes(qint64 bytes)
{
    TransferProgress &progress = m_conv.progress;
    progress.bytesSent += bytes;
    int percent = 0;
    if (progress.estimatedSize > 0)
        percent = int(std::min<qint64>(100, std::llround(double(progress.bytesSent) / progress.estimatedSize * 100)));
    if (percent != progress.lastPercent) {
        progress.lastPercent = percent;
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
