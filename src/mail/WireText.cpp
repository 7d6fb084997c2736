// The preparation of message text for the wire, shared by whole texts and the prepared
// lines of serial-mail templates so both give the same bytes.
#include "mail/WireText.h"

#include "mail/SendMailEncoders.h"

namespace WireText {
namespace {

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
    shape.eightBit = SendMailEncoders::isEightBit(view);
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
void appendPreparedLine(QString &out, QStringView line, QStringView separator, bool utf8)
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

void appendPreparedLines(QString &out, QStringView text, QStringView separator, bool utf8)
{
    const QStringView breakOfLongLine = separator.isEmpty() ? QStringView(kCrLf) : separator;
    qsizetype lineStart = 0;
    while (!separator.isEmpty()) {
        const qsizetype end = lineEnd(text, lineStart, separator);
        if (end < 0)
            break;
        appendPreparedLine(out, text.sliced(lineStart, end - lineStart), breakOfLongLine, utf8);
        out += separator;
        lineStart = end + separator.size();
    }
    appendPreparedLine(out, text.sliced(lineStart), breakOfLongLine, utf8);
}

QString prepared(const QString &text, bool breaksToCrLf, bool *eightBit)
{
    const TextShape shape = shapeOf(text);
    // Preparing adds only dots and line breaks.
    *eightBit = shape.eightBit;
    if (shape.ready)
        return text;
    const QString normalised = breaksToCrLf ? SendMailEncoders::withCrLf(text) : text;
    // Lines end at CR LF when the text holds one, else at CR, else there is one line.
    const QStringView view(normalised);
    const QStringView separator = lineEnd(view, 0, kCrLf) >= 0  ? QStringView(kCrLf)
                                  : view.contains(QChar(u'\r')) ? QStringView(u"\r")
                                                                : QStringView();
    QString out;
    out.reserve(normalised.size() + normalised.size() / 64);
    appendPreparedLines(out, view, separator, SendMailEncoders::needsUtf8(normalised));
    return out;
}

qsizetype Bytes::characters() const
{
    if (!utf8)
        return bytes.size();
    // Each character starts with a byte that does not continue one; a character beyond the
    // 16-bit range, four bytes long, takes two. The bytes are the whole text's own UTF-8.
    qsizetype count = 0;
    for (const char c : bytes)
        count += ((uchar(c) & 0xC0) != 0x80) + (uchar(c) >= 0xF0);
    return count;
}

} // namespace WireText
