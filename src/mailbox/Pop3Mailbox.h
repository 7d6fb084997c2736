#pragma once

#include "CurlConnection.h"
#include "Mailbox.h"

#include <QHash>

// The sender's mailbox over POP3: UIDL for the keys, RETR for the messages. Nothing is ever
// deleted (no DELE); POP3 has no folders, so moving leaves every message where it is.
class Pop3Mailbox : public Mailbox {
public:
    explicit Pop3Mailbox(const MailboxSettings &settings);

    bool open() override;
    QList<QByteArray> messageKeys() override;
    bool fetch(const QByteArray &key, QByteArray &message) override;
    bool moveTo(const QList<QByteArray> &, const QString &) override { return true; }
    bool hasFolders() const override { return false; }
    QString errorText() const override { return m_connection.errorText(); }

private:
    CurlConnection m_connection;
    // Message numbers of the keys from the last listing: RETR takes the number, which holds for
    // the session the listing was made in.
    QHash<QByteArray, QByteArray> m_numbers;
};
