// The message text: its preparation for the wire, links to inline files, the zone offset.
#include "mail/clsSendMail.h"

#include "mail/SendMailEncoders.h"

namespace {

constexpr qsizetype kMaxLineBytes = 998;
const QString kCrLf = QStringLiteral("\r\n");

// What one pass over a text finds: whether it can go on the wire as it is (every line break
// CR LF, no line starting with "." and none that could pass the line limit), and whether it
// holds a character above 126. Most texts are ready, and a serial mail has one per mail.
struct TextShape {
    bool ready = true;
    bool eightBit = false;
};

TextShape shapeOf(const QString &text)
{
    // Qt finds single characters and checks character ranges many at a time.
    TextShape shape;
    const QStringView view(text);
    shape.eightBit = !QtPrivate::isAscii(view) || text.contains(QChar(0x7f));
    // Beyond Latin-1 the text goes out in UTF-8: up to three bytes a character (a surrogate
    // pair, two characters, takes four).
    const qsizetype longestLine = shape.eightBit && !QtPrivate::isLatin1(view) ? kMaxLineBytes / 3 : kMaxLineBytes;
    const auto lineIsReady = [&](qsizetype start, qsizetype end) {
        return end - start <= longestLine && (start == end || text[start] != u'.');
    };
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype cr = text.indexOf(QChar(u'\r'), lineStart);
        const qsizetype lf = text.indexOf(QChar(u'\n'), lineStart);
        if (cr < 0 && lf < 0)
            break;
        if (cr < 0 || lf != cr + 1 || !lineIsReady(lineStart, cr)) {
            shape.ready = false;
            return shape;
        }
        lineStart = lf + 1;
    }
    shape.ready = lineIsReady(lineStart, text.size());
    return shape;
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

QString clsSendMail::WireText(const QString &text, bool breaksToCrLf, bool *eightBit)
{
    const TextShape shape = shapeOf(text);
    // Preparing adds only dots and line breaks.
    *eightBit = shape.eightBit;
    if (shape.ready)
        return text;
    return PrepareMessageText(breaksToCrLf ? SendMailEncoders::withCrLf(text) : text);
}

void clsSendMail::setMessage(const QString &value)
{
    m_Message = WireText(value, true, &m_HasEightBit);
    m_MessageBytesValid = false;
}

void clsSendMail::setMessage(const QString &value, const QString &textPart)
{
    setMessage(value);
    StoreTextPart(textPart, true);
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
