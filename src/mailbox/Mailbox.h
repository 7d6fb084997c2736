#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The sender's mailbox, read without deleting anything. Blocking: used from a worker thread.
class Mailbox {
public:
    virtual ~Mailbox() = default;
    // Logs in; false with errorText() on failure.
    virtual bool open() = 0;
    // A stable key per message (IMAP UID, POP3 UIDL) in mailbox order; empty with
    // errorText() set on failure.
    virtual QList<QByteArray> messageKeys() = 0;
    // The whole message; false with errorText() on failure.
    virtual bool fetch(const QByteArray &key, QByteArray &message) = 0;
    // Moves the messages into the folder, creating it when missing. Only where the protocol
    // has folders (IMAP); elsewhere it does nothing and returns true.
    virtual bool moveTo(const QList<QByteArray> &keys, const QString &folder) = 0;
    virtual bool hasFolders() const = 0;
    virtual QString errorText() const = 0;
};
