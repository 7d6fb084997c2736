// The message text: its preparation for the wire, links to inline files, the zone offset.
#include "mail/clsSendMail.h"

#include "mail/SendMailEncoders.h"

namespace {

constexpr qsizetype kMaxLineBytes = 998;
const QString kCrLf = QStringLiteral("\r\n");

// Every line break the text field may hold becomes CR LF, so every line is seen as a line.
// One pass: a personalised run prepares a text for every mail.
QString withCrLf(const QString &text)
{
    // Most texts hold CR LF only already (a serial mail's are made so once): keep them.
    const QStringView view(text);
    qsizetype lineFeeds = 0;
    for (qsizetype at = view.indexOf(QChar(u'\n')); at >= 0; at = view.indexOf(QChar(u'\n'), at + 1)) {
        if (at == 0 || view[at - 1] != u'\r')
            break;
        ++lineFeeds;
    }
    qsizetype returns = 0;
    for (qsizetype at = view.indexOf(QChar(u'\r')); at >= 0; at = view.indexOf(QChar(u'\r'), at + 1))
        ++returns;
    if (returns == lineFeeds && view.count(QChar(u'\n')) == lineFeeds)
        return text;
    QString normalised;
    normalised.reserve(text.size() + text.size() / 32 + 2);
    const QChar *run = text.constData();
    const QChar *const end = run + text.size();
    for (const QChar *at = run; at < end; ++at) {
        const char16_t c = at->unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        normalised.append(run, at - run);
        normalised += kCrLf;
        if (c == u'\r' && at + 1 < end && at[1] == u'\n')
            ++at;
        run = at + 1;
    }
    normalised.append(run, end - run);
    return normalised;
}

// How many characters of `line` from `start` fit into the line limit once they are bytes:
// one per character in Latin-1, one to four in UTF-8 (never splitting a surrogate pair).
qsizetype charactersWithinLimit(QStringView line, bool utf8)
{
    if (!utf8)
        return std::min(line.size(), kMaxLineBytes);
    qsizetype bytes = 0;
    qsizetype pos = 0;
    while (pos < line.size()) {
        const char32_t unit = line[pos].unicode();
        const bool pair = QChar::isHighSurrogate(unit) && pos + 1 < line.size() && line[pos + 1].isLowSurrogate();
        const qsizetype width = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes + width > kMaxLineBytes)
            break;
        bytes += width;
        pos += pair ? 2 : 1;
    }
    return pos;
}

void appendStuffed(QString &out, QStringView piece)
{
    if (piece.startsWith(QLatin1Char('.')))
        out += QLatin1Char('.');
    out += piece;
}

// Dot-stuffs the line and cuts it into pieces of at most 998 bytes, after a blank if possible.
void appendPreparedLine(QString &out, QStringView line, const QString &separator, bool utf8)
{
    // Nearly every line is short enough to need no cut: a character is at most three bytes
    // (a surrogate pair, two characters, is four).
    if (line.size() < (utf8 ? kMaxLineBytes / 3 : kMaxLineBytes)) {
        appendStuffed(out, line);
        return;
    }
    QString stuffed = line.startsWith(QLatin1Char('.')) ? QLatin1Char('.') + line.toString() : line.toString();
    QStringView rest = stuffed;
    bool first = true;
    for (qsizetype limit = charactersWithinLimit(rest, utf8); limit < rest.size();
         limit = charactersWithinLimit(rest, utf8)) {
        const qsizetype blank = rest.first(limit).lastIndexOf(QLatin1Char(' '));
        const qsizetype cut = blank >= 0 ? blank + 1 : limit;
        if (first)
            out += rest.first(cut);
        else
            appendStuffed(out, rest.first(cut));
        out += separator;
        rest = rest.sliced(cut);
        first = false;
    }
    if (first)
        out += rest;
    else
        appendStuffed(out, rest);
}

// Where the line from `from` ends: at the next separator (CR LF or CR), -1 at the text's
// end. Single characters are found many at a time; a two-character search is slower.
qsizetype lineEnd(QStringView text, qsizetype from, QStringView separator)
{
    if (separator.isEmpty())
        return -1;
    for (qsizetype at = text.indexOf(QChar(u'\r'), from); at >= 0; at = text.indexOf(QChar(u'\r'), at + 1)) {
        if (separator.size() == 1 || (at + 1 < text.size() && text[at + 1] == u'\n'))
            return at;
    }
    return -1;
}

// Whether any line begins with "." or is too long. Most texts have neither and are sent as
// they are, which spares a run of personal mails a copy of every text.
bool needsPreparation(QStringView text, QStringView separator, bool utf8)
{
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = lineEnd(text, start, separator);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (line.startsWith(QLatin1Char('.')) ||
            (line.size() * (utf8 ? 3 : 1) > kMaxLineBytes && charactersWithinLimit(line, utf8) < line.size()))
            return true;
        if (end < 0)
            break;
        start = end + separator.size();
    }
    return false;
}

} // namespace

QString clsSendMail::PrepareMessageText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Lines end at CR LF when the text holds one, else at CR, else there is one line.
    const QStringView view(text);
    const QString separator = lineEnd(view, 0, kCrLf) >= 0  ? kCrLf
                              : view.contains(QChar(u'\r')) ? QStringLiteral("\r")
                                                            : QString();
    const QString breakOfLongLine = separator.isEmpty() ? kCrLf : separator;
    const bool utf8 = SendMailEncoders::needsUtf8(text);
    if (!needsPreparation(text, separator, utf8))
        return text;
    QString prepared;
    prepared.reserve(text.size() + text.size() / 64);
    qsizetype lineStart = 0;
    while (!separator.isEmpty()) {
        const qsizetype end = lineEnd(view, lineStart, separator);
        if (end < 0)
            break;
        appendPreparedLine(prepared, view.sliced(lineStart, end - lineStart), breakOfLongLine, utf8);
        prepared += separator;
        lineStart = end + separator.size();
    }
    appendPreparedLine(prepared, view.sliced(lineStart), breakOfLongLine, utf8);
    return prepared;
}

void clsSendMail::setMessage(const QString &value)
{
    m_Message = PrepareMessageText(withCrLf(value));
    m_MessageBytesValid = false;
    m_HasEightBit = std::any_of(m_Message.cbegin(), m_Message.cend(), [](QChar c) { return c.unicode() > 126; });
}

void clsSendMail::setMessage(const QString &value, const QString &textPart)
{
    setMessage(value);
    StoreTextPart(withCrLf(textPart));
}

bool clsSendMail::LinkInlineFiles()
{
    if (!m_AsHTML)
        return false;
    bool linked = false;
    for (qsizetype index = 0; index < m_AttachmentNames.size(); ++index) {
        const QString &name = m_AttachmentNames[index];
        if (name.isEmpty())
            continue;
        for (qsizetype at = m_Message.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;) {
            const qsizetype tagStart = m_Message.lastIndexOf(QLatin1Char('<'), at);
            const qsizetype tagEnd = tagStart < 0 ? -1 : m_Message.indexOf(QLatin1Char('>'), tagStart);
            const qsizetype equals = m_Message.lastIndexOf(QLatin1Char('='), at);
            const bool insideTag = tagStart >= 0 && tagEnd >= 0 && at < tagEnd && tagStart < at;
            qsizetype next = at + name.size();
            if (insideTag && equals >= 0) {
                const qsizetype quote = m_Message.indexOf(QLatin1Char('"'), equals);
                const qsizetype cut = quote >= 0 && quote < at ? quote : equals;
                m_Message.replace(cut + 1, at + name.size() - (cut + 1), QLatin1String("cid:") + name);
                m_InlineFlags[index] = true;
                m_MessageBytesValid = false;
                linked = true;
                next = cut + 4 + name.size();
            }
            at = m_Message.indexOf(name, next, Qt::CaseInsensitive);
        }
    }
    return linked;
}

// "+hhmm" or "-hhmm" east or west of UTC, daylight time included in the offset given.
QString clsSendMail::ZoneOffsetText(int offsetFromUtcSeconds)
{
    const int minutes = offsetFromUtcSeconds / 60;
    return QStringLiteral("%1%2%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
}
