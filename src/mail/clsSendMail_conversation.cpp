// The mail transaction on an open connection, the waits for replies and closing the connection.
#include "mail/MailComposer.h"
#include "mail/MailSocket.h"
#include "mail/MessageSink.h"
#include "mail/OAuthTokenSource.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QScopeGuard>

namespace {

constexpr int kQuitWaitSeconds = 2;
// Bytes the socket may hold before the writer waits for them to leave: enough to keep the
// connection busy, little enough to keep memory flat for attachments of any size.
constexpr qint64 kQueuedBytesLimit = 256 * 1024;
// Pieces of mail data up to this size together are handed to the socket in one write.
constexpr qsizetype kGatherBytes = 16 * 1024;

class FunctionSink : public MessageSink {
public:
    explicit FunctionSink(std::function<bool(const QByteArray &)> write) : m_write(std::move(write)) {}
    bool write(const QByteArray &bytes) override { return m_write(bytes); }

private:
    std::function<bool(const QByteArray &)> m_write;
};

// The replies a step knows how to take; where there are several, the step's code looks at
// which one came.
bool expected(SmtpStep step, const ReplyCode &code)
{
    switch (step) {
    case SmtpStep::Greeting220:
    case SmtpStep::StartTlsReply:
        return code == "220";
    case SmtpStep::EhloReply: // a server that does not know EHLO is greeted with HELO
        return code == "250" || code == "500" || code == "502" || code == "504";
    case SmtpStep::HeloReply:
    case SmtpStep::MailFromReply:
    case SmtpStep::MessageAccepted250:
        return code == "250";
    case SmtpStep::RcptToReply:
        return code == "250" || code == "251";
    case SmtpStep::DataReady354:
        return code == "354";
    case SmtpStep::AuthReply: // a prompt, or the login accepted
        return code == "334" || code == "235";
    case SmtpStep::QuitReply:
        return code == "221";
    case SmtpStep::OAuthReply:
        return true;
    default:
        return false;
    }
}

} // namespace

MailSocket &clsSendMail::socket()
{
    if (!m_sckMail) {
        m_sckMail = new MailSocket(*this, this);
        m_sckMail->addCaCertificates(m_extraCaCertificates);
    }
    return *m_sckMail;
}

void clsSendMail::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    m_extraCaCertificates += certificates;
    if (m_sckMail)
        m_sckMail->addCaCertificates(certificates);
}

bool clsSendMail::Connect()
{
    m_failureKind = FailureKind::Other;
    m_conv.keepOpen = true;
    return OpenConnection();
}

void clsSendMail::Disconnect()
{
    m_conv.keepOpen = false;
    CloseConnection();
}

void clsSendMail::Transmit()
{
    try {
        // Envelope bytes sent ahead with the last mail's end that the socket has yet to report
        // written belong to no mail's percentage.
        const qint64 unreportedAhead = m_conv.progress.bytesAhead;
        m_conv.progress = {};
        m_conv.progress.estimatedSize = EstimateMessageSize();
        m_Aborted = false;
        m_failureKind = FailureKind::Other;
        // A connection logged in with a token that runs out soon logs in anew with a fresh one
        // before the mail, so no mail meets a server that has stopped trusting the old token.
        if (m_tokenSource && m_UseAuthentication && socket().isConnected() && m_tokenSource->expiresSoon()) {
            emit Status(QStringLiteral("Das OAuth2-Zugangstoken läuft ab: neue Anmeldung..."));
            CloseConnection();
        }
        // The envelope's AUTH parameter depends on what the server offers: it is made once
        // the connection is open.
        const auto envelopeOfMail = [this] {
            return EnvelopeCommands(m_mail->mailing().envelopeSender, m_mail->recipient());
        };
        QList<QByteArray> envelope;
        bool sentAhead = false;
        if (!m_conv.envelopeAhead.isEmpty()) {
            envelope = envelopeOfMail();
            sentAhead = socket().isConnected() && m_conv.envelopeAhead == envelope.join();
            // The server waits for another mail's text: only a new connection undoes that envelope.
            if (!sentAhead)
                CloseConnection();
            m_conv.envelopeAhead.clear();
        }
        if (sentAhead)
            m_conv.progress.bytesAhead = unreportedAhead;
        else if (!socket().isConnected() && !OpenConnection())
            return;
        else
            envelope = envelopeOfMail();

        m_conv.progress.counting = true;
        const auto transactionEnds = qScopeGuard([this] { m_conv.progress.counting = false; });
        if (!SendEnvelope(envelope, sentAhead) || !SendMessageText())
            return;

        if (m_conv.progress.lastPercent != 100)
            emit Progress(100);
        m_conv.progress.lastPercent = 100;
        emit Status(QStringLiteral("Übertragung komplett..."));
        // Replies to an envelope sent ahead are kept for the mail that takes them.
        m_conv.step = m_conv.envelopeAhead.isEmpty() ? SmtpStep::Idle : SmtpStep::MailFromReply;
        if (!m_conv.keepOpen)
            CloseConnection();
        emit SendSuccesful();
    } catch (const std::exception &error) {
        AddError(QString::fromLocal8Bit(error.what()));
        ReportFailure();
    }
}

QList<QByteArray> clsSendMail::EnvelopeCommands(const QByteArray &sender, const MailRecipient &recipient) const
{
    QList<QByteArray> commands{m_conv.offered.authParameter
                                   ? MailSocket::commandLine({"MAIL FROM: <", sender, "> AUTH=", sender})
                                   : MailSocket::commandLine({"MAIL FROM: <", sender, ">"})};
    for (const QList<MailAddress> *addresses : {&recipient.to, &recipient.cc, &recipient.bcc}) {
        for (const MailAddress &address : *addresses)
            commands.append(MailSocket::commandLine({"RCPT TO: <", SendMailEncoders::mailBytes(address.ascii), ">"}));
    }
    commands.append(QByteArrayLiteral("DATA\r\n"));
    return commands;
}

// MAIL FROM, RCPT TO for every address and DATA, up to the server's "354". `sentAhead`: the
// commands went out with the end of the mail before.
bool clsSendMail::SendEnvelope(const QList<QByteArray> &commands, bool sentAhead)
{
    // Status texts cost their formatting: nobody listening, nobody reads them.
    const bool statusWanted = isSignalConnected(QMetaMethod::fromSignal(&clsSendMail::Status));
    const MailRecipient &recipient = m_mail->recipient();
    const std::pair<const QList<MailAddress> *, QString> lists[] = {{&recipient.to, QStringLiteral("[eMail AN: ")},
                                                                    {&recipient.cc, QStringLiteral("[eMail CC: ")},
                                                                    {&recipient.bcc, QStringLiteral("[eMail BCC: ")}};

    // With PIPELINING the whole envelope goes out in one write; the replies are then taken in
    // order, each where lock-step would have waited for it, so every refusal is seen and
    // reported at the same point.
    const bool pipelined = m_conv.offered.pipelining;
    m_conv.step = SmtpStep::MailFromReply;
    if (pipelined && !sentAhead) {
        const QByteArray group = commands.join();
        m_conv.repliesOwed = int(commands.size());
        m_conv.progress.bytesAhead = group.size();
        socket().sendCommands(group);
    }
    qsizetype next = 0;
    const auto exchange = [&](SmtpStep step) {
        const QByteArray &command = commands[next++];
        if (!pipelined)
            return Command(command, step, m_MessageTimeout);
        CountSentBytes(command.size());
        return AwaitReply(step, m_MessageTimeout);
    };

    emit Status(QStringLiteral("Sende Information über Absender..."));
    if (!exchange(SmtpStep::MailFromReply))
        return false;
    emit Status(QStringLiteral("Sende Informationen über Empfänger..."));
    for (const auto &[addresses, label] : lists) {
        for (const MailAddress &address : *addresses) {
            if (statusWanted)
                emit Status(label + address.address + QLatin1Char(']'));
            if (!exchange(SmtpStep::RcptToReply))
                return false;
        }
    }
    emit Status(QStringLiteral("Sende Nachricht..."));
    return exchange(SmtpStep::DataReady354);
}

// The message text and its final dot, up to the server's acceptance.
bool clsSendMail::SendMessageText()
{
    m_conv.step = SmtpStep::MessageText;
    // Small pieces (header, text, part heads) are gathered into one write; large ones
    // (attachment chunks) go to the socket as they are, without another copy.
    QByteArray pending;
    pending.reserve(kGatherBytes);
    FunctionSink sink([this, &pending](const QByteArray &bytes) {
        if (pending.size() + bytes.size() <= kGatherBytes) {
            pending += bytes;
            return true;
        }
        return (pending.isEmpty() || WriteToServer(std::exchange(pending, QByteArray()))) && WriteToServer(bytes);
    });
    if (!WriteMessage(sink))
        return false;
    // The next mail's envelope goes in the same write as this mail's final dot.
    const QByteArray following = TakeFollowingEnvelope();
    m_conv.progress.bytesAhead += following.size();
    pending += following;
    if (!WriteToServer(pending))
        return false;
    m_conv.step = SmtpStep::MessageAccepted250;
    // The end of the data is what the server answers: no reason to hold it back.
    socket().flush();
    return AwaitReply(SmtpStep::MessageAccepted250, m_MessageTimeout);
}

QByteArray clsSendMail::TakeFollowingEnvelope()
{
    const std::optional<FollowingMail> following = std::exchange(m_following, std::nullopt);
    if (!following || !m_conv.offered.pipelining || !m_conv.keepOpen)
        return {};
    const QList<QByteArray> commands = EnvelopeCommands(following->sender, following->recipient);
    m_conv.envelopeAhead = commands.join();
    // This mail's acceptance comes first, then one reply for each command.
    m_conv.repliesOwed += 1 + int(commands.size());
    return m_conv.envelopeAhead;
}

// Sends one command line and takes its reply; anything but the answer the step awaits is a
// failure, reported here.
bool clsSendMail::Command(const QByteArray &line, SmtpStep step, int seconds, SmtpReply *reply)
{
    if (m_conv.step != SmtpStep::Closed)
        m_conv.step = step; // before the command goes out: its reply is awaited from now on
    socket().sendLine(line);
    return AwaitReply(step, seconds, reply);
}

// Takes the next reply for `step`, as it arrives or as it waits from commands sent ahead.
// Informational replies ("211", "214") are passed over. True for a reply the step knows how to
// take; any other reply, a lost connection or the time limit is reported as the failure it is.
bool clsSendMail::AwaitReply(SmtpStep step, int seconds, SmtpReply *reply)
{
    m_awaited = step;
    if (m_conv.step != SmtpStep::Closed) // a connection that is gone brings no reply
        m_conv.step = step;
    for (;;) {
        if (!WaitUntil([this] { return !m_conv.replies.isEmpty() || m_conv.step == SmtpStep::Closed; }, seconds,
                       true) ||
            m_Aborted)
            return false;
        if (m_conv.replies.isEmpty()) {
            AddError(QStringLiteral("Der Server hat die Verbindung unerwartet beendet."));
            ReportFailure();
            return false;
        }
        const SmtpReply taken = m_conv.replies.takeFirst();
        const ReplyCode code = taken.code();
        if (code == "250")
            m_LastReply = taken.text;
        if (expected(step, code)) {
            if (reply)
                *reply = taken;
            return true;
        }
        if (code == "211" || code == "214")
            continue;
        AddError(QString::fromLatin1(taken.text));
        ReportFailure();
        return false;
    }
}

bool clsSendMail::WriteToServer(const QByteArray &bytes)
{
    if (m_Aborted)
        return false;
    if (!socket().isConnected()) {
        AddError(QStringLiteral("Socket not Open"));
        ReportFailure();
        return false;
    }
    socket().send(bytes);
    return WaitForDrain(kQueuedBytesLimit);
}

// Waits while more than `limit` bytes are queued; the time limit counts from the last progress.
bool clsSendMail::WaitForDrain(qint64 limit)
{
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 queued = socket().bytesToWrite();
    while (queued > limit) {
        if (m_Aborted)
            return false;
        const qint64 left = qint64(m_MessageTimeout) * 1000 - sinceProgress.elapsed();
        if (left <= 0) {
            ReportTimeout();
            return false;
        }
        const bool moved =
            WaitUntil([this, queued] { return socket().bytesToWrite() != queued; }, int((left + 999) / 1000), false);
        if (!moved && (m_Aborted || m_conv.failurePending))
            return false;
        if (socket().bytesToWrite() != queued) {
            queued = socket().bytesToWrite();
            sinceProgress.restart();
        }
    }
    return !m_Aborted;
}

// Runs a local event loop until `done` holds, the time limit passes or the run is aborted.
// Socket events end the loop as soon as there is something to look at (WakeWait); a failure
// noted by a socket event meanwhile is reported here.
bool clsSendMail::WaitUntil(const std::function<bool()> &done, int seconds, bool report)
{
    if (seconds < 1)
        return false;
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    Wait wait{QEventLoop{nullptr}, done};
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &wait.loop, &QEventLoop::quit);
    Wait *const outer = std::exchange(m_wait, &wait);
    ++m_conv.waiting;
    const auto leave = qScopeGuard([this, outer] {
        m_wait = outer;
        --m_conv.waiting;
    });
    for (;;) {
        if (m_conv.failurePending) {
            m_conv.failurePending = false;
            ReportFailure();
            return false;
        }
        if (done())
            return true;
        if (deadline.hasExpired()) {
            if (report)
                ReportTimeout();
            return false;
        }
        if (m_Aborted)
            return false;
        limit.start(int(deadline.remainingTime()));
        wait.woken = false;
        wait.loop.exec();
    }
}

// Called by every socket event: ends the innermost wait's loop once it has something to look
// at, what it awaits or a failure to report.
void clsSendMail::WakeWait()
{
    if (m_wait && !m_wait->woken && (m_conv.failurePending || m_Aborted || m_wait->done())) {
        m_wait->woken = true;
        m_wait->loop.quit();
    }
}

// Socket events only note a failure; the wait in progress reports it, outside the event's
// handler, so the QUIT that follows can be answered. Outside any wait the session is idle:
// a server that hangs up then is simply connected again by the next Send.
void clsSendMail::Fail(const QString &description)
{
    if (m_conv.waiting == 0 || m_conv.closing() || m_Aborted || m_conv.failurePending)
        return;
    AddError(description);
    m_conv.failurePending = true;
}

void clsSendMail::ReportTimeout()
{
    AddError(QStringLiteral("Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht."));
    ReportFailure();
}

void clsSendMail::CloseConnection()
{
    if (!m_sckMail || m_sckMail->isClosed())
        return;
    emit Status(QStringLiteral("Verbindung beenden..."));
    const SmtpStep stepBefore = std::exchange(m_conv.step, SmtpStep::QuitReply);
    // Commands sent ahead are answered first; if DATA was accepted, anything sent now would be
    // message text, so the connection is closed without QUIT and the server drops the mail.
    if (m_sckMail->isConnected() && m_conv.repliesOwed > 0) {
        const bool ignored =
            WaitUntil([this] { return m_conv.repliesOwed == 0 || !m_sckMail->isConnected(); }, kQuitWaitSeconds, false);
        Q_UNUSED(ignored)
    }
    const bool serverAwaitsText = stepBefore == SmtpStep::MessageText ||
                                  std::any_of(m_conv.replies.cbegin(), m_conv.replies.cend(),
                                              [](const SmtpReply &reply) { return reply.code() == "354"; });
    if (m_sckMail->isConnected() && !serverAwaitsText) {
        m_conv.replies.clear();
        m_sckMail->sendLine("QUIT");
        const bool ignored = WaitUntil([this] { return !m_conv.replies.isEmpty() || m_conv.step == SmtpStep::Closed; },
                                       kQuitWaitSeconds, false);
        Q_UNUSED(ignored)
    }
    m_sckMail->close();
    m_conv.step = SmtpStep::Closed;
    m_conv.replies.clear();
    m_conv.repliesOwed = 0;
    m_conv.envelopeAhead.clear();
}
