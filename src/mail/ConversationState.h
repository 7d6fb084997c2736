#pragma once

#include "mail/SmtpReply.h"

#include <QList>
#include <QtGlobal>

// Where the SMTP conversation stands, named after what it awaits from the server.
enum class SmtpStep {
    Closed,     // no connection to the SMTP server
    Connection, // the TCP connection, and with implicit TLS its handshake
    Greeting220,
    EhloReply,
    HeloReply,
    StartTlsReply,
    TlsHandshake,
    AuthReply,  // "334" prompts, each answered, until "235"
    OAuthReply, // an OAuth2 login: whatever the server says, judged by the login itself
    Idle,       // connected between mails: nothing is awaited
    MailFromReply,
    RcptToReply,
    DataReady354,
    MessageText, // the server takes the message: nothing but its text may be sent
    MessageAccepted250,
    QuitReply, // closing: replies and errors no longer count
};

// The POP3 login before SMTP, named after the reply each step awaits; None while the
// connection is not the POP3 server's.
enum class Pop3Step {
    None,
    Connection,
    Greeting,
    Capabilities,
    StartTls,
    User,
    Password,
    OAuth,
    OAuthRefused,
    Quit,
    Done
};

// What the EHLO reply announced. It no longer holds after STARTTLS or a fall-back to HELO.
struct SmtpCapabilities {
    bool authLogin = false;
    bool authPlain = false;
    bool authParameter = false; // "AUTH=LOGIN": MAIL FROM carries the AUTH parameter
    bool startTls = false;
    bool pipelining = false;
    bool oauthBearer = false;
    bool xoauth2 = false;

    static SmtpCapabilities fromEhloReply(const SmtpReply &reply)
    {
        return {reply.offersAuthMechanism("LOGIN"),          reply.offersAuthMechanism("PLAIN"),
                reply.text.toLower().contains("auth=login"), reply.offersExtension("STARTTLS"),
                reply.offersExtension("PIPELINING"),         reply.offersAuthMechanism("OAUTHBEARER"),
                reply.offersAuthMechanism("XOAUTH2")};
    }
};

// The percentage of one mail transaction, counted from the bytes the socket reports written.
struct TransferProgress {
    bool counting = false; // from MAIL FROM to the end of the mail
    qint64 estimatedSize = 0;
    qint64 bytesSent = 0;
    qint64 bytesAhead = 0; // commands sent ahead, counted one by one as their replies are taken
    int lastPercent = 0;
};

struct ConversationState {
    SmtpStep step = SmtpStep::Closed;
    Pop3Step pop3 = Pop3Step::None;
    bool pop3XOAuth2 = false;      // the POP3 server's SASL capability lists XOAUTH2
    QByteArray pop3OAuthChallenge; // the error challenge of a refused POP3 OAuth2 login
    SmtpCapabilities offered;
    // Replies received and not yet taken by the step that awaits them, in order; and how many
    // replies the commands sent ahead in one write (PIPELINING) still owe.
    QList<SmtpReply> replies;
    int repliesOwed = 0;
    // The next mail's envelope, sent together with the end of the last one (PIPELINING): only
    // a mail with this very envelope may take its replies.
    QByteArray envelopeAhead;
    TransferProgress progress;
    bool keepOpen = false; // Connect was called: Send leaves the connection open
    // Waits in progress (they may nest), and a failure seen by a socket event that the
    // innermost wait reports once control is back in it.
    int waiting = 0;
    bool failurePending = false;

    // A new connection: nothing of an earlier one holds.
    void startConnection()
    {
        step = SmtpStep::Connection;
        offered = {};
        replies.clear();
        repliesOwed = 0;
        envelopeAhead.clear();
    }
    bool closing() const { return step == SmtpStep::QuitReply || pop3 == Pop3Step::Quit || pop3 == Pop3Step::Done; }
};
