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

// The number after "UID " in the items of a FETCH reply.
QByteArray uidItem(const QByteArray &items)
{
    const QList<QByteArray> words = items.simplified().replace('(', ' ').replace(')', ' ').split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (words[i].toUpper() == "UID" && isNumber(words[i + 1]))
            return words[i + 1];
    return {};
}

// The items of an untagged FETCH reply line ("* n FETCH (...)"), or null when it is none.
QByteArray fetchItems(const QByteArray &line)
{
    if (!line.startsWith("* "))
        return {};
    const qsizetype numberEnd = line.indexOf(' ', 2);
    if (numberEnd < 0 || !isNumber(line.mid(2, numberEnd - 2)) || line.mid(numberEnd + 1, 7).toUpper() != "FETCH (")
        return {};
    return line.mid(numberEnd + 7);
}

} // namespace

QList<QByteArray> fetchedUids(const QByteArray &lines)
{
    QList<QByteArray> uids;
    for (const QByteArray &line : lines.split('\n')) {
        const QByteArray items = fetchItems(line.trimmed());
        const QByteArray uid = items.isNull() ? QByteArray() : uidItem(items);
        if (!uid.isEmpty())
            uids.append(uid);
    }
    return uids;
}

Literal messageOfUid(const QByteArray &lines, const QByteArray &uid, QByteArray &message)
{
    qsizetype position = 0;
    while (position < lines.size()) {
        qsizetype lineEnd = lines.indexOf("\r\n", position);
        if (lineEnd < 0)
            lineEnd = lines.size();
        const QByteArray line = lines.mid(position, lineEnd - position);
        position = lineEnd + 2;
        const QByteArray items = fetchItems(line);
        if (items.isNull() || !line.endsWith('}'))
            continue;
        const qsizetype open = line.lastIndexOf('{');
        bool numeric = false;
        const qsizetype size = line.mid(open + 1, line.size() - open - 2).toLongLong(&numeric);
        if (open < 0 || !numeric || size < 0 || position + size > lines.size())
            return Literal::Damaged;
        const QByteArray text = lines.mid(position, size);
        position += size;
        // The rest of the reply: more items and the closing parenthesis, up to the line end.
        lineEnd = lines.indexOf("\r\n", position);
        if (lineEnd < 0)
            return Literal::Damaged;
        const QByteArray rest = lines.mid(position, lineEnd - position);
        position = lineEnd + 2;
        if (!rest.endsWith(')') || (!rest.startsWith(')') && !rest.startsWith(' ')))
            return Literal::Damaged;
        if (uidItem(items + rest) == uid) {
            message = text;
            return Literal::Found;
        }
    }
    return Literal::Missing;
}

QList<QByteArray> capabilities(const QByteArray &lines)
{
    QList<QByteArray> words;
    for (const QByteArray &line : lines.split('\n')) {
        const QByteArray upper = line.trimmed().toUpper();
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
    QByteArray result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

} // namespace ImapReplies
