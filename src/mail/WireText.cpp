#include "mail/WireText.h"

#include "platform/CrLf.h"

#include <algorithm>

namespace WireText {
namespace {

// How many characters of `line` fit into `budget` bytes: one byte a character in Latin-1,
// one to four in UTF-8 (never splitting a surrogate pair, which is two characters).
qsizetype charactersWithin(QStringView line, qsizetype budget, bool utf8)
{
    if (!utf8 || line.size() * 3 <= budget)
        return std::min(line.size(), budget);
    qsizetype bytes = 0;
    qsizetype pos = 0;
    while (pos < line.size()) {
        const char32_t unit = line[pos].unicode();
        const bool pair = QChar::isHighSurrogate(unit) && pos + 1 < line.size() && line[pos + 1].isLowSurrogate();
        const qsizetype width = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes + width > budget)
            break;
        bytes += width;
        pos += pair ? 2 : 1;
    }
    return pos;
}

// Dot-stuffs the line and cuts it into pieces of at most 998 bytes, the stuffed dot included,
// after a blank if possible; each piece after a cut starts a line and is stuffed as one.
void appendPreparedLine(QString &out, QStringView line, QStringView separator, bool utf8)
{
    while (true) {
        const bool stuffed = line.startsWith(u'.');
        if (stuffed)
            out += u'.';
        const qsizetype limit = charactersWithin(line, kMaxLineBytes - stuffed, utf8);
        if (limit >= line.size()) {
            out += line;
            return;
        }
        const qsizetype blank = line.first(limit).lastIndexOf(u' ');
        const qsizetype cut = blank >= 0 ? blank + 1 : limit;
        out.append(line.first(cut)).append(separator);
        line = line.sliced(cut);
    }
}

// Where the line from `from` ends: at the next separator (CR LF or CR), -1 at the text's
// end. Qt finds a single character faster than a pair.
qsizetype lineEnd(QStringView text, qsizetype from, QStringView separator)
{
    if (separator.isEmpty())
        return -1;
    for (qsizetype at = text.indexOf(u'\r', from); at >= 0; at = text.indexOf(u'\r', at + 1)) {
        if (separator.size() == 1 || (at + 1 < text.size() && text[at + 1] == u'\n'))
            return at;
    }
    return -1;
}

} // namespace

Bytes prepared(const QString &text, bool breaksToCrLf)
{
    return prepared(text, breaksToCrLf, SendMailEncoders::textTraits(text));
}

Bytes prepared(const QString &text, bool breaksToCrLf, const SendMailEncoders::TextTraits &traits)
{
    Q_ASSERT(traits.utf8 == SendMailEncoders::needsUtf8(text) &&
             traits.eightBit == SendMailEncoders::textTraits(text).eightBit);
    const QString normalised = breaksToCrLf ? SendMailEncoders::withCrLf(text) : text;
    const QStringView view(normalised);
    const QStringView separator = lineEnd(view, 0, kCrLf) >= 0 ? QStringView(kCrLf)
                                  : view.contains(u'\r')       ? QStringView(u"\r")
                                                               : QStringView();
    const QStringView breakOfLongLine = separator.isEmpty() ? QStringView(kCrLf) : separator;
    // Nearly every line goes out as it is: only a line that starts with "." or passes the
    // limit is written anew, the text between such lines copied whole.
    QString out;
    qsizetype copied = 0;
    bool rewritten = false;
    const auto prepareLine = [&](qsizetype start, qsizetype end) {
        const QStringView line = view.sliced(start, end - start);
        if (!line.startsWith(u'.') && charactersWithin(line, kMaxLineBytes, traits.utf8) == line.size())
            return;
        out.append(view.sliced(copied, start - copied));
        appendPreparedLine(out, line, breakOfLongLine, traits.utf8);
        copied = end;
        rewritten = true;
    };
    qsizetype lineStart = 0;
    for (qsizetype end; (end = lineEnd(view, lineStart, separator)) >= 0; lineStart = end + separator.size())
        prepareLine(lineStart, end);
    prepareLine(lineStart, view.size());
    if (rewritten)
        out.append(view.sliced(copied));
    return {SendMailEncoders::charsetBytes(rewritten ? out : normalised, traits.utf8), traits.utf8, traits.eightBit};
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
