#pragma once

#include <QByteArray>
#include <QList>

// What the mailbox reading needs from IMAP replies: the untagged reply lines of a command, as
// libcurl hands them over.
namespace ImapReplies {

struct Listed {
    QByteArray uid;
    bool seen = false;
};
// The messages of "* n FETCH (UID u FLAGS (...))" replies, in mailbox order.
QList<Listed> fetchedMessages(const QByteArray &lines);
// N of "* N EXISTS"; -1 when there is none.
qint64 existing(const QByteArray &lines);

// The words of the last "* CAPABILITY" reply, upper case.
QList<QByteArray> capabilities(const QByteArray &lines);
// The hierarchy delimiter named by `LIST "" ""`; empty when the server has none (NIL).
QByteArray hierarchyDelimiter(const QByteArray &lines);
// Whether a LIST reply named any mailbox.
bool listsMailbox(const QByteArray &lines);

// A quoted string for a command.
QByteArray quoted(const QByteArray &text);

} // namespace ImapReplies
