#pragma once

#include "CurlConnection.h"
#include "Mailbox.h"

#include <QSet>

// The sender's INBOX over IMAP. Messages are read with libcurl's own FETCH, which takes a
// message of any size whole, while the INBOX is selected read-only (EXAMINE), so reading marks
// nothing as read. (BODY.PEEK[] would need a custom command, whose reply libcurl takes only line
// by line and cuts at 300 KB.)
// Moving uses MOVE where offered, else COPY, then \Deleted and UID EXPUNGE of exactly those
// messages (UIDPLUS). Without UIDPLUS the originals stay: a plain EXPUNGE would also remove what
// the user had marked deleted.
class ImapMailbox : public Mailbox {
public:
    explicit ImapMailbox(const MailboxSettings &settings);

    bool open() override;
    QList<QByteArray> messageKeys() override;
    bool fetch(const QByteArray &key, QByteArray &message) override;
    bool moveTo(const QList<QByteArray> &keys, const QString &folder) override;
    bool hasFolders() const override { return true; }
    QString errorText() const override { return m_connection.errorText(); }

private:
    bool command(const QByteArray &text, QByteArray *lines = nullptr);
    bool selectReadOnly(QByteArray *lines = nullptr);
    // The folder's name on the server: "/" in `folder` separates levels.
    bool serverFolderName(const QString &folder, QByteArray &name);
    bool ensureFolder(const QByteArray &name);
    bool fail(const QString &text);

    CurlConnection m_connection;
    bool m_readOnly = false;
    QSet<QByteArray> m_unread; // UIDs listed without \Seen
};
