#pragma once

#include <QByteArray>
#include <QList>

// What the mailbox reading needs from IMAP replies, as libcurl hands them over: the reply
// lines of a command exactly as received, literals included.
namespace ImapReplies {

// The UIDs of "* n FETCH (UID u)" replies, in mailbox order.
QList<QByteArray> fetchedUids(const QByteArray &lines);

enum class Literal { Found, Missing, Damaged };
// The message text of the "* n FETCH (... BODY[] {size}" reply for `uid`. Damaged: the reply
// ends before its announced size, or does not go on as a FETCH reply after it.
Literal messageOfUid(const QByteArray &lines, const QByteArray &uid, QByteArray &message);

// The words of the last "* CAPABILITY" reply, upper case.
QList<QByteArray> capabilities(const QByteArray &lines);
// The hierarchy delimiter named by `LIST "" ""`; empty when the server has none (NIL).
QByteArray hierarchyDelimiter(const QByteArray &lines);
// Whether a LIST reply named any mailbox.
bool listsMailbox(const QByteArray &lines);

// A quoted string for a command.
QByteArray quoted(const QByteArray &text);

} // namespace ImapReplies
