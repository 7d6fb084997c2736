#include "mail/SendMailEncoders.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace SendMailEncoders {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr qsizetype kLineBytes = 57; // 76 base64 digits
constexpr qsizetype kMaxUULineBytes = 63;
constexpr qsizetype kQWordLimit = 54;
constexpr qsizetype kBPieceBytes = 42;
constexpr QByteArrayView kFold("\r\n\t");

// Digit values of the 65-character alphabet: 0..63, 64 for the pad, -1 outside it.
const std::array<qint8, 256> &digitValues()
{
    static const auto table = [] {
        std::array<qint8, 256> values;
        values.fill(-1);
        for (int i = 0; i < 65; ++i)
            values[uchar(kBase64Alphabet[i])] = qint8(i);
        return values;
    }();
    return table;
}

// The four digits of `count` bytes (1 to 3; the missing ones zero), "=" for each one missing.
char *writeBase64Group(char *out, uchar b0, uchar b1, uchar b2, qsizetype count)
{
    *out++ = kBase64Alphabet[b0 >> 2];
    *out++ = kBase64Alphabet[(b0 & 3) << 4 | b1 >> 4];
    *out++ = count > 1 ? kBase64Alphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
    *out++ = count > 2 ? kBase64Alphabet[b2 & 63] : '=';
    return out;
}

char uuDigit(int value)
{
    return value == 0 ? '`' : char(32 + value);
}

// Where a Q word stands: in unstructured text (a subject) or in a phrase (a display name),
// where only letters, digits and a few signs may stand for themselves, so that a comma, a
// quote or an angle bracket cannot end the name for a reader.
enum class QContext { Text, Phrase };

bool standsForItselfInQ(uchar c, QContext context)
{
    if (context == QContext::Phrase)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
               c == '+' || c == '-' || c == '/';
    return (c >= 33 && c <= 60) || c == 62 || (c >= 64 && c <= 94) || (c >= 96 && c <= 126);
}

// A control character other than the tab cannot stand in a quoted string.
bool holdsControl(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32 && c != u'\t'; });
}

// RFC 5322 quoted string: only the quote and the backslash need a backslash.
void appendQuotedString(QStringView text, QString &out)
{
    out.append(u'"');
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
}

// Where the next character starts: every byte in Latin-1, a non-continuation byte in UTF-8.
qsizetype nextCharacter(QByteArrayView bytes, qsizetype pos, bool utf8)
{
    ++pos;
    while (utf8 && pos < bytes.size() && (uchar(bytes[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

// Header texts are short: their encoded words are made on the stack.
using Words = QVarLengthArray<char, 256>;

void append(Words &out, QByteArrayView bytes)
{
    out.append(bytes.data(), bytes.size());
}

void appendQ(Words &word, uchar c, QContext context)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    if (standsForItselfInQ(c, context)) {
        word.push_back(char(c));
    } else if (c == ' ') {
        word.push_back('_');
    } else {
        word.push_back('=');
        word.push_back(kHexDigits[c >> 4]);
        word.push_back(kHexDigits[c & 15]);
    }
}

void appendWord(Words &words, QByteArrayView charset, char form, QByteArrayView payload)
{
    if (!words.isEmpty())
        append(words, kFold);
    append(words, "=?");
    append(words, charset);
    words.push_back('?');
    words.push_back(form);
    words.push_back('?');
    append(words, payload);
    append(words, "?=");
}

// Q words of at most about 54 characters each; a character's bytes stay in one word.
Words qWords(QByteArrayView bytes, bool utf8, QByteArrayView charset, QContext context)
{
    Words words;
    Words word;
    for (qsizetype pos = 0; pos < bytes.size();) {
        for (const qsizetype next = nextCharacter(bytes, pos, utf8); pos < next; ++pos)
            appendQ(word, uchar(bytes[pos]), context);
        if (word.size() >= kQWordLimit || pos == bytes.size()) {
            appendWord(words, charset, 'Q', QByteArrayView(word.constData(), word.size()));
            word.clear();
        }
    }
    return words;
}

// B words of at most 42 bytes each, never splitting a character.
Words bWords(QByteArrayView bytes, bool utf8, QByteArrayView charset)
{
    Words words;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = start;
        do
            end = nextCharacter(bytes, end, utf8);
        while (end < bytes.size() && nextCharacter(bytes, end, utf8) - start <= kBPieceBytes);
        // A piece fits one base64 line.
        appendWord(words, charset, 'B', EncodeBase64Bytes(bytes.sliced(start, end - start)).chopped(2));
        start = end;
    }
    return words;
}

} // namespace

TextTraits textTraits(QStringView text)
{
    TextTraits traits;
    for (const QChar c : text) {
        traits.utf8 |= c.unicode() > 0xFF;
        traits.eightBit |= c.unicode() > 126;
        traits.lineBreak |= c == u'\r' || c == u'\n';
    }
    return traits;
}

bool needsUtf8(QStringView text)
{
    return textTraits(text).utf8;
}

QString withoutLineBreaks(const QString &text)
{
    return textTraits(text).lineBreak ? QString(text).remove(u'\r').remove(u'\n') : text;
}

QString withCrLf(const QString &text)
{
    QString normalised;
    qsizetype run = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c != u'\r' && c != u'\n')
            continue;
        const bool crLf = c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n';
        if (crLf) {
            ++at;
            continue;
        }
        normalised.append(QStringView(text).sliced(run, at - run)).append(u"\r\n");
        run = at + 1;
    }
    // A text whose breaks are CR LF already is kept as it is.
    if (run == 0)
        return text;
    return normalised.append(QStringView(text).sliced(run));
}

QByteArray mailBytes(QStringView text)
{
    return charsetBytes(text, needsUtf8(text));
}

QByteArray charsetBytes(QStringView text, bool utf8)
{
    Q_ASSERT(utf8 || !needsUtf8(text));
    return utf8 ? text.toUtf8() : text.toLatin1();
}

QByteArray EncodeBase64Bytes(QByteArrayView bytes)
{
    const qsizetype length = bytes.size();
    const qsizetype groups = (length + 2) / 3;
    const qsizetype lines = (length + kLineBytes - 1) / kLineBytes;
    QByteArray result(groups * 4 + lines * 2, Qt::Uninitialized);
    char *out = result.data();
    for (qsizetype start = 0; start < length; start += kLineBytes) {
        const QByteArrayView line = bytes.sliced(start, std::min(kLineBytes, length - start));
        const qsizetype full = line.size() / 3 * 3;
        for (qsizetype pos = 0; pos < full; pos += 3)
            out = writeBase64Group(out, line[pos], line[pos + 1], line[pos + 2], 3);
        if (const qsizetype rest = line.size() - full)
            out = writeBase64Group(out, line[full], rest > 1 ? line[full + 1] : 0, 0, rest);
        *out++ = '\r';
        *out++ = '\n';
    }
    Q_ASSERT(out == result.constData() + result.size());
    return result;
}

QString EncodeBase64String(const QString &text)
{
    return QString::fromLatin1(EncodeBase64Bytes(mailBytes(text)));
}

QString DecodeBase64String(const QString &str2Decode)
{
    const auto &values = digitValues();
    const qsizetype length = str2Decode.size();
    QByteArray decoded;
    decoded.reserve(length / 4 * 3 + 3);
    for (qsizetype start = 0; start < length; start += 4) {
        int digits[4] = {0, 0, 0, 0};
        int valid = 4;
        for (int i = 0; i < 4 && start + i < length; ++i) {
            const char16_t unit = str2Decode[start + i].unicode();
            const int value = unit < 256 ? values[unit] : -1;
            if (value < 0)
                return {};
            if (value == 64) {
                valid = i;
                break;
            }
            digits[i] = value;
        }
        const char bytes[3] = {char(digits[0] << 2 | (digits[1] >> 4 & 3)),
                               char((digits[1] << 4 & 0xFF) | (digits[2] >> 2 & 15)),
                               char((digits[2] & 3) << 6 | digits[3])};
        if (valid > 1)
            decoded.append(bytes, valid - 1);
    }
    return QString::fromLatin1(decoded);
}

QByteArray UUEncodeLine(QByteArrayView bytes)
{
    const qsizetype length = bytes.size();
    if (length > kMaxUULineBytes)
        return {};
    // A short last group gives 2 or 3 digits and 2 or 1 pad characters: four characters a group.
    QByteArray line(1 + (length + 2) / 3 * 4, Qt::Uninitialized);
    char *out = line.data();
    *out++ = uuDigit(int(length));
    for (qsizetype pos = 0; pos < length; pos += 3) {
        const qsizetype count = std::min<qsizetype>(3, length - pos);
        const uchar b0 = bytes[pos], b1 = count > 1 ? bytes[pos + 1] : 0, b2 = count > 2 ? bytes[pos + 2] : 0;
        const int digits[4] = {b0 >> 2, (b0 & 3) << 4 | b1 >> 4, (b1 & 15) << 2 | b2 >> 6, b2 & 63};
        for (int i = 0; i < 4; ++i)
            *out++ = i <= count ? uuDigit(digits[i]) : '=';
    }
    Q_ASSERT(out == line.constData() + line.size());
    return line;
}

QString EncodeHeaderText(QStringView text, bool quoting)
{
    QString out;
    AppendHeaderText(text, quoting, out);
    return out;
}

void AppendHeaderText(QStringView text, bool quoting, QString &out)
{
    const TextTraits traits = textTraits(text);
    // A display name may come from a list cell that spans lines: it stays on its line.
    QString oneLine;
    if (quoting && traits.lineBreak) {
        oneLine = withoutLineBreaks(text.toString());
        text = oneLine;
    }
    if (!traits.eightBit && !(quoting && holdsControl(text))) {
        if (quoting)
            appendQuotedString(text, out);
        else
            out.append(text);
        return;
    }
    const QByteArrayView charset = traits.utf8 ? QByteArrayView("UTF-8") : QByteArrayView("ISO-8859-1");
    const QByteArray bytes = charsetBytes(text, traits.utf8);
    const Words q = qWords(bytes, traits.utf8, charset, quoting ? QContext::Phrase : QContext::Text);
    const Words b = bWords(bytes, traits.utf8, charset);
    const Words &shorter = q.size() < b.size() ? q : b;
    out.append(QLatin1StringView(shorter.constData(), shorter.size()));
}

} // namespace SendMailEncoders
