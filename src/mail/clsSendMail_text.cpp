// The message text: its preparation for the wire, links to inline files, the zone offset.
#include "mail/clsSendMail.h"

#include "mail/SendMailEncoders.h"

namespace {

constexpr qsizetype kMaxLineBytes = 998;
const QString kCrLf = QStringLiteral("\r\n");

// Every line break the text field may hold becomes CR LF, so every line is seen as a line.
QString withCrLf(const QString &text)
{
    // A text with CR LF breaks only, as a run assigns it again and again, needs no copy.
    const auto isolatedBreak = [&text](qsizetype i) {
        return text[i] == u'\r' ? i + 1 == text.size() || text[i + 1] != u'\n' : i == 0 || text[i - 1] != u'\r';
    };
    bool onlyCrLf = true;
    for (qsizetype i = 0; onlyCrLf && i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            onlyCrLf = !isolatedBreak(i);
    }
    if (onlyCrLf)
        return text;
    QString normalised = text;
    normalised.replace(kCrLf, QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.replace(QLatin1Char('\n'), kCrLf);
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

// Whether any line begins with "." or is too long. Most texts have neither and are sent as
// they are, which spares a run of personal mails a copy of every text.
bool needsPreparation(QStringView text, QStringView separator, bool utf8)
{
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype end = separator.isEmpty() ? -1 : text.indexOf(separator, start);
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
    const QString separator = text.contains(kCrLf)               ? kCrLf
                              : text.contains(QLatin1Char('\r')) ? QStringLiteral("\r")
                                                                 : QString();
    const QString breakOfLongLine = separator.isEmpty() ? kCrLf : separator;
    const bool utf8 = SendMailEncoders::needsUtf8(text);
    if (!needsPreparation(text, separator, utf8))
        return text;
    const QList<QStringView> lines =
        separator.isEmpty() ? QList<QStringView>{QStringView(text)} : QStringView(text).split(separator);
    QString prepared;
    prepared.reserve(text.size() + text.size() / 64);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            prepared += separator;
        appendPreparedLine(prepared, lines[i], breakOfLongLine, utf8);
    }
    return prepared;
}

void clsSendMail::setMessage(const QString &value)
{
    m_Message = PrepareMessageText(withCrLf(value));
    m_MessageBytesValid = false;
    m_HasEightBit = std::any_of(m_Message.cbegin(), m_Message.cend(), [](QChar c) { return c.unicode() > 126; });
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
