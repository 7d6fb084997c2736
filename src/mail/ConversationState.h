#pragma once

#include "mail/SmtpReply.h"

#include <QList>
#include <QtGlobal>

// The reply flags and counters of the session's conversation with its servers.
struct ConversationState {
    // The next step of the POP3 login, named after the reply it awaits.
    enum class Pop3Step { Greeting, Capabilities, StartTls, User, Password, Quit, Done };

    bool ReplyOk = false;
    bool DataReady = false;
    bool AuthLoginOffered = false;
    bool AuthPlainOffered = false;
    bool AuthParameter = false;
    bool AuthAccepted = false;
    bool StartTlsOffered = false;
    bool PipeliningOffered = false;
    bool AwaitingHello = false;   // EHLO sent: a refusal of the command itself means HELO next
    bool EhloRefused = false;
    bool ServerAwaitsData = false; // DATA was accepted and the final dot not yet sent
    bool Encrypted = false;
    bool Connected = false;
    bool KeepOpen = false;
    bool Pop3Done = false;
    bool ChunkSent = false;
    bool InTransaction = false; // from MAIL FROM to the end of the mail: what Progress measures
    bool Pop3Mode = false;      // replies come from the POP3 server
    bool Closing = false;       // QUIT sent or the socket is being closed: its errors do not count
    Pop3Step pop3Step = Pop3Step::Greeting;
    qint64 BytesSent = 0;
    qint64 BytesRemaining = 0;
    qint64 EstimatedSize = 0;
    int LastPercent = 0;

    // Forgets every reply and capability of an earlier connection.
    void clearReplyFlags()
    {
        ReplyOk = DataReady = AuthLoginOffered = AuthPlainOffered = AuthParameter = AuthAccepted = false;
        StartTlsOffered = PipeliningOffered = Encrypted = Connected = ServerAwaitsData = false;
        forgetCapabilities();
        RepliesOutstanding = 0;
        BytesSentAhead = 0;
        QueuedReplies.clear();
    }
    // What EHLO announced no longer holds after STARTTLS or a fall-back to HELO.
    void forgetCapabilities()
    {
        AuthLoginOffered = AuthPlainOffered = AuthParameter = StartTlsOffered = PipeliningOffered = false;
    }

    // Commands sent ahead in one write (PIPELINING) whose replies have not arrived yet, and
    // the replies that arrived but have not been taken in order by the transaction.
    int RepliesOutstanding = 0;
    QList<SmtpReply> QueuedReplies;
    bool ReplyQueued = false;
    bool PipelineDrained = false;
    qint64 BytesSentAhead = 0; // of those commands, not yet counted by the progress

    // Waits in progress (they may nest), and a failure seen by a socket event that the
    // innermost wait reports once control is back in it.
    int waiting = 0;
    bool FailurePending = false;
};
