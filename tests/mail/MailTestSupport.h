#pragma once

#include "MessageIdLine.h"
#include "mail/clsSendMail.h"

#include <QJsonObject>
#include <QStringList>

// Records what a session raised, in order: "Status: …", "Progress: n", "SendSuccesful",
// "SendFailed: …".
class EventRecorder : public QObject {
public:
    explicit EventRecorder(clsSendMail &session);
    QStringList events;
    QStringList failures() const;
    QList<int> progress() const;
    int count(const QString &event) const { return int(events.count(event)); }
};

// A session aimed at 127.0.0.1:port, with no host check, sending from sender@<token>.test,
// so the server's records of this test can be told apart by that domain.
void configureSession(clsSendMail &session, int port, const QString &token);

// What an aiosmtpd listener recorded, found by the sender's domain.
class Spool {
public:
    Spool(const QString &folder, const QString &kind) : m_folder(folder + QLatin1Char('/') + kind) {}
    // The command lines of the connections whose HELO/EHLO named the token's domain, waiting
    // up to a few seconds for them to be written.
    QList<QStringList> sessions(const QString &token, int expected = 1) const;
    // The same connections as recorded: "lines", and "ahead", the number of command lines
    // that arrived while the client's next commands were already waiting (PIPELINING).
    QList<QJsonObject> sessionRecords(const QString &token, int expected = 1) const;
    // The metadata of the messages from the token's sender, and the message files beside them.
    QList<QJsonObject> messages(const QString &token, int expected = 1) const;
    QByteArray rawMessage(const QJsonObject &message) const;

private:
    QString m_folder;
};

// The composed message as the server stores it: dot-stuffing undone, without the final dot line.
QByteArray composedAsReceived(clsSendMail &session);
