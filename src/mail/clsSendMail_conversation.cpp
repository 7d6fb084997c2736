// The mail transaction on an open connection, the waits for replies and closing the connection.
#include "mail/MailComposer.h"
#include "mail/MailSocket.h"
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"
#include "platform/DomainNames.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QScopeGuard>

#include <functional>
#include <numeric>

namespace {

constexpr int kQuitWaitSeconds = 2;
// Bytes the socket may hold before the writer waits for them to leave: enough to keep the
// connection busy, little enough to keep memory flat for attachments of any size.
constexpr qint64 kQueuedBytesLimit = 256 * 1024;
// Pieces of mail data up to this size together are handed to the socket in one write.
constexpr qsizetype kGatherBytes = 16 * 1024;
// Waits on the socket itself leave the event loop alone for at most this long.
constexpr qint64 kEventLoopTurnMs = 10;

class FunctionSink : public MessageSink {
public:
    explicit FunctionSink(std::function<bool(const QByteArray &)> write) : m_write(std::move(write)) {}
    bool write(const QByteArray &bytes) override { return m_write(bytes); }

private:
    std::function<bool(const QByteArray &)> m_write;
};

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
    m_conv.KeepOpen = true;
    return OpenConnection();
}

void clsSendMail::Disconnect()
{
    m_conv.KeepOpen = false;
    CloseConnection();
}

void clsSendMail::Transmit()
{
    try {
        m_conv.EstimatedSize = EstimateMessageSize();
        m_Aborted = false;
        if (!socket().isConnected() && !OpenConnection())
            return;

        m_conv.BytesSent = 0;
        m_conv.LastPercent = 0;
        m_conv.InTransaction = true;
        const auto transactionEnds = qScopeGuard([this] { m_conv.InTransaction = false; });
        // Status texts cost their formatting: nobody listening, nobody reads them.
        const bool statusWanted = isSignalConnected(QMetaMethod::fromSignal(&clsSendMail::Status));
        const MailRecipient &recipient = m_mail->recipient();
        const std::pair<const QList<MailAddress> *, QString> lists[] = {
            {&recipient.to, QStringLiteral("[eMail AN: ")},
            {&recipient.cc, QStringLiteral("[eMail CC: ")},
            {&recipient.bcc, QStringLiteral("[eMail BCC: ")}};
        // The envelope's command lines, cleaned and ended as they go out.
        QList<QByteArray> commands{MailFromCommand()};
        for (const auto &[addresses, label] : lists) {
            for (const MailAddress &address : *addresses)
                commands.append(
                    MailSocket::commandLine({"RCPT TO: <", SendMailEncoders::mailBytes(address.ascii), ">"}));
        }
        commands.append(QByteArrayLiteral("DATA\r\n"));

        // With PIPELINING the whole envelope goes out in one write; the replies are then taken
        // in order, each where lock-step would have waited for it, so every refusal is seen
        // and reported at the same point.
        const bool pipelined = m_conv.PipeliningOffered;
        if (pipelined) {
            QByteArray group;
            group.reserve(std::accumulate(commands.cbegin(), commands.cend(), qsizetype(0),
                                          [](qsizetype size, const QByteArray &command) { return size + command.size(); }));
            for (const QByteArray &command : commands)
                group += command;
            m_conv.QueuedReplies.clear();
            m_conv.RepliesOutstanding = int(commands.size());
            m_conv.PipelineDrained = false;
            m_conv.BytesSentAhead = group.size();
            socket().sendCommands(group);
        }
        qsizetype next = 0;
        const auto step = [&](bool &flag) {
            const QByteArray &command = commands[next++];
            if (!pipelined)
                return Command(command, flag, m_MessageTimeout);
            CountSentBytes(command.size());
            return AwaitReply(flag, m_MessageTimeout);
        };

        emit Status(QStringLiteral("Sende Information über Absender..."));
        if (!step(m_conv.ReplyOk))
            return;
        emit Status(QStringLiteral("Sende Informationen über Empfänger..."));
        for (const auto &[addresses, label] : lists) {
            for (const MailAddress &address : *addresses) {
                if (statusWanted)
                    emit Status(label + address.address + QLatin1Char(']'));
                if (!step(m_conv.ReplyOk))
                    return;
            }
        }
        emit Status(QStringLiteral("Sende Nachricht..."));
        if (!step(m_conv.DataReady))
            return;

        m_conv.ReplyOk = false;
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
        if (!WriteMessage(sink) || !WriteToServer(pending))
            return;
        m_conv.ServerAwaitsData = false;
        // The end of the data is what the server answers: no reason to hold it back.
        socket().flush();
        if (!WaitForFlag(m_conv.ReplyOk, m_MessageTimeout, true) || m_Aborted)
            return;

        if (m_conv.LastPercent != 100)
            emit Progress(100);
        m_conv.LastPercent = 100;
        emit Status(QStringLiteral("Übertragung komplett..."));
        if (!m_conv.KeepOpen)
            CloseConnection();
        emit SendSuccesful();
    } catch (const std::exception &error) {
        AddError(QString::fromLocal8Bit(error.what()));
        ReportFailure();
    }
}

// The same for every mail from one sender: made again only when the sender or the server's
// AUTH= offer changes.
const QByteArray &clsSendMail::MailFromCommand()
{
    if (m_MailFrom.from != m_from || m_MailFrom.authParameter != m_conv.AuthParameter || m_MailFrom.line.isEmpty()) {
        const QByteArray sender = SendMailEncoders::mailBytes(platform::asciiAddress(m_from));
        m_MailFrom = {m_from, m_conv.AuthParameter,
                      m_conv.AuthParameter ? MailSocket::commandLine({"MAIL FROM: <", sender, "> AUTH=", sender})
                                           : MailSocket::commandLine({"MAIL FROM: <", sender, ">"})};
    }
    return m_MailFrom.line;
}

// Sends one command line and waits for the reply that sets `flag`; a late reply is a failure.
bool clsSendMail::Command(const QByteArray &line, bool &flag, int seconds)
{
    flag = false;
    socket().sendLine(line);
    return WaitForFlag(flag, seconds, true) && !m_Aborted;
}

// Takes the replies to commands sent ahead, in order, as if each had just arrived, until one
// sets `flag`; a refusal is reported here, at its place in the conversation.
bool clsSendMail::AwaitReply(bool &flag, int seconds)
{
    flag = false;
    ++m_conv.waiting; // a refusal found here is reported like one found by a wait
    const auto leave = qScopeGuard([this] { --m_conv.waiting; });
    while (!flag) {
        if (m_conv.QueuedReplies.isEmpty()) {
            m_conv.ReplyQueued = false;
            if (!WaitForFlag(m_conv.ReplyQueued, seconds, true) || m_Aborted)
                return false;
        }
        HandleReply(m_conv.QueuedReplies.takeFirst());
        if (m_conv.FailurePending) {
            m_conv.FailurePending = false;
            ReportFailure();
            return false;
        }
    }
    return !m_Aborted;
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
    m_conv.ChunkSent = false;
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
        m_conv.ChunkSent = false;
        const bool ignored = WaitForFlag(m_conv.ChunkSent, int((left + 999) / 1000), false);
        Q_UNUSED(ignored)
        if (socket().bytesToWrite() != queued) {
            queued = socket().bytesToWrite();
            sinceProgress.restart();
        }
    }
    return !m_Aborted;
}

bool clsSendMail::WaitForFlag(const bool &flag, int seconds, bool report)
{
    if (seconds < 1)
        return false;
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 limit = qint64(seconds) * 1000;
    ++m_conv.waiting;
    const auto leave = qScopeGuard([this] { --m_conv.waiting; });
    bool onSocket = true;
    for (;;) {
        if (m_conv.FailurePending) {
            m_conv.FailurePending = false;
            ReportFailure();
            return false;
        }
        if (flag)
            return true;
        if (elapsed.elapsed() >= limit) {
            if (report)
                ReportTimeout();
            return false;
        }
        if (m_Aborted)
            return false;
        // A near server answers within microseconds: waiting for that on the socket costs one
        // system call, a turn of the event loop several. The loop still gets its turn every
        // few milliseconds, so windows and timers stay live.
        if (onSocket && m_sinceEventLoopTurn.isValid() && m_sinceEventLoopTurn.elapsed() < kEventLoopTurnMs) {
            if (m_sckMail && m_sckMail->receiveWithinMoment())
                continue;
            onSocket = false;
        }
        // Socket events wake the loop whenever they come; the timer makes sure it wakes up
        // at the limit too. One that is due earlier does as well: the check above repeats.
        const int left = int(limit - elapsed.elapsed());
        if (!m_waitWakeUp.isActive() || m_waitWakeUp.remainingTime() > left)
            m_waitWakeUp.start(left);
        m_waitLoop.processEvents(QEventLoop::WaitForMoreEvents);
        m_sinceEventLoopTurn.start();
    }
}

// Socket events only note a failure; the wait in progress reports it, outside the event's
// handler, so the QUIT that follows can be answered. Outside any wait the session is idle:
// a server that hangs up then is simply connected again by the next Send.
void clsSendMail::Fail(const QString &description)
{
    if (m_conv.waiting == 0 || m_conv.Closing || m_Aborted || m_conv.FailurePending)
        return;
    AddError(description);
    m_conv.FailurePending = true;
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
    m_conv.Closing = true;
    // Commands sent ahead are answered first; if DATA was accepted, anything sent now would be
    // message text, so the connection is closed without QUIT and the server drops the mail.
    if (m_sckMail->isConnected() && m_conv.RepliesOutstanding > 0) {
        const bool ignored = WaitForFlag(m_conv.PipelineDrained, kQuitWaitSeconds, false);
        Q_UNUSED(ignored)
    }
    if (m_sckMail->isConnected() && !m_conv.ServerAwaitsData) {
        m_conv.ReplyOk = false;
        m_sckMail->sendLine("QUIT");
        const bool ignored = WaitForFlag(m_conv.ReplyOk, kQuitWaitSeconds, false);
        Q_UNUSED(ignored)
    }
    m_sckMail->close();
    m_conv.Connected = false;
    m_conv.ServerAwaitsData = false;
    m_conv.RepliesOutstanding = 0;
    m_conv.QueuedReplies.clear();
}
