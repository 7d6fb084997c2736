#pragma once

#include <QtGlobal>

class QString;
struct SmtpReply;

// What the session's connection tells the session, called directly: replies and written bytes
// come several times for every mail.
class SocketEvents {
public:
    virtual void OnConnected() = 0; // TCP is up, and for implicit TLS the handshake is done
    virtual void OnEncrypted() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnFailed(const QString &description) = 0;
    virtual void OnReply(const SmtpReply &reply) = 0;
    virtual void OnBytesWritten(qint64 sent) = 0;

protected:
    ~SocketEvents() = default;
};
