/*
 * Parses the untagged reply lines that libcurl collects from IMAP commands into what the mailbox
 * needs: UIDs with their \Seen flag, the EXISTS count, CAPABILITY words, the hierarchy delimiter,
 * and whether LIST named a mailbox. quoted() builds quoted names for commands. Each parser splits
 * the collected text at '\n' and checks one line at a time. Keywords are matched
 * case-insensitively by upper-casing.
 */
#include "ImapReplies.h"

namespace ImapReplies {

namespace {

bool isNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The items of an untagged FETCH reply line ("* n FETCH (...)"), or null when it is none.
QByteArray fetchItems(const QByteArray &line)
{
    if (!line.startsWith("* "))
        return {};
    // Example: "* 12 FETCH (UID 345 FLAGS (\Seen))" has numberEnd 4, "12" is numeric, and the next
    // seven characters are "FETCH (". The result is "(UID 345 FLAGS (\Seen))", starting at the
    // opening parenthesis.
    const qsizetype numberEnd = line.indexOf(' ', 2);
    if (numberEnd < 0 || !isNumber(line.mid(2, numberEnd - 2)) || line.mid(numberEnd + 1, 7).toUpper() != "FETCH (")
        return {};
    return line.mid(numberEnd + 7);
}

} // namespace

QList<Listed> fetchedMessages(const QByteArray &lines)
{
    QList<Listed> messages;
    for (const QByteArray &line : lines.split('\n')) {
        const QByteArray items = fetchItems(line.trimmed());
        if (items.isNull())
            continue;
        // Parentheses become spaces, giving words like UID 345 FLAGS \SEEN. The word after UID is
        // the UID, and \SEEN anywhere marks the message read; a line without a numeric UID is
        // skipped.
        const QList<QByteArray> words = items.toUpper().replace('(', ' ').replace(')', ' ').simplified().split(' ');
        const qsizetype uid = words.indexOf("UID");
        if (uid < 0 || uid + 1 >= words.size() || !isNumber(words[uid + 1]))
            continue;
        messages.append({words[uid + 1], words.contains("\\SEEN")});
    }
    return messages;
}

qint64 existing(const QByteArray &lines)
{
    // Stays -1 when no EXISTS line came, so callers can tell an unreadable count from an empty
    // INBOX; the last EXISTS line wins.
    qint64 count = -1;
    for (const QByteArray &line : lines.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == "*" && isNumber(words[1]) && words[2].toUpper() == "EXISTS")
            count = words[1].toLongLong();
    }
    return count;
}

QList<QByteArray> capabilities(const QByteArray &lines)
{
    QList<QByteArray> words;
    for (const QByteArray &line : lines.split('\n')) {
        const QByteArray upper = line.trimmed().toUpper();
        // 13 is the length of "* CAPABILITY ". The last such line wins, and no such line gives an
        // empty list.
        if (upper.startsWith("* CAPABILITY "))
            words = upper.mid(13).split(' ');
    }
    return words;
}

QByteArray hierarchyDelimiter(const QByteArray &lines)
{
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.toUpper().startsWith("* LIST "))
            continue;
        // Example: `* LIST (\Noselect) "/" ""` leaves `"/" ""` after the first ')', and the
        // character after the quote is the delimiter. An escaped `"\\"` takes two characters, and
        // right(1) keeps the backslash. Unquoted text such as NIL gives empty; only the first LIST
        // line counts.
        const qsizetype close = line.indexOf(')');
        const QByteArray rest = line.mid(close + 1).trimmed();
        if (rest.startsWith('"') && rest.size() >= 3)
            return rest.mid(1, rest.at(1) == '\\' ? 2 : 1).right(1);
        return {};
    }
    return {};
}

bool listsMailbox(const QByteArray &lines)
{
    for (const QByteArray &line : lines.split('\n'))
        if (line.toUpper().startsWith("* LIST "))
            return true;
    return false;
}

QByteArray quoted(const QByteArray &text)
{
    // Backslash-escapes '"' and '\' inside the quotes, e.g. a"b becomes "a\"b".
    QByteArray result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

} // namespace ImapReplies
