#include "mail/SendMailEncoders.h"

#include "platform/CodePage.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>

namespace SendMailEncoders {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr int kGroupsPerLine = 19;
constexpr int kMaxUULineBytes = 63;
constexpr int kQWordLimit = 54;
constexpr int kBPieceBytes = 42;

// Two base64 digits for every 12-bit value: halves the table look-ups of the hot loop.
const auto &digitPairs()
{
    static const auto table = [] {
        std::array<std::array<char, 2>, 4096> pairs{};
        for (int value = 0; value < 4096; ++value)
            pairs[value] = {kBase64Alphabet[value >> 6], kBase64Alphabet[value & 63]};
        return pairs;
    }();
    return table;
}

inline char *writeGroup(char *out, quint32 value)
{
    const auto &pairs = digitPairs();
    std::memcpy(out, pairs[value >> 12].data(), 2);
    std::memcpy(out + 2, pairs[value & 0xFFF].data(), 2);
    return out + 4;
}

inline quint32 groupValue(const uchar *in)
{
    return quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
}

// The base64 digits of `length` bytes, padded, without line ends.
char *writeBase64(char *out, const uchar *in, qsizetype length)
{
    const uchar *const fullEnd = in + length / 3 * 3;
    for (; in < fullEnd; in += 3)
        out = writeGroup(out, groupValue(in));
    const qsizetype rest = length % 3;
    if (rest > 0) {
        const uchar last[3] = {in[0], rest == 2 ? in[1] : uchar(0), 0};
        out = writeGroup(out, groupValue(last));
        std::memset(out - (3 - rest), '=', 3 - rest);
    }
    return out;
}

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

char uuDigit(int value)
{
    return value == 0 ? '`' : char(32 + value);
}

bool standsForItselfInQ(uchar c)
{
    return (c >= 33 && c <= 60) || c == 62 || (c >= 64 && c <= 94) || (c >= 96 && c <= 126);
}

// Header texts are short: their bytes and encoded words are made on the stack, and only the
// result is allocated.
using Bytes = QVarLengthArray<char, 256>;

// Where the next character starts: every byte in Latin-1, a non-continuation byte in UTF-8.
qsizetype nextCharacter(QByteArrayView bytes, qsizetype pos, bool utf8)
{
    ++pos;
    while (utf8 && pos < bytes.size() && (uchar(bytes[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

const QByteArrayView kFold("\r\n\t");

void write(Bytes &out, QByteArrayView bytes)
{
    out.append(bytes.data(), bytes.size());
}

void openEncodedWord(Bytes &out, QByteArrayView charset, char form)
{
    write(out, "=?");
    write(out, charset);
    out.push_back('?');
    out.push_back(form);
    out.push_back('?');
}

// The bytes of a text as QString::toUtf8() gives them: a lone surrogate becomes "?".
void appendUtf8(Bytes &out, QStringView text)
{
    out.reserve(out.size() + text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (!QChar::isSurrogate(c)) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
}

// How each byte goes into a Q word: itself, "_" for the blank, or escaped as "=XX"; the
// fourth character tells how many of the first three count. In the header's own characters,
// so the words are written straight into its text.
const std::array<std::array<char16_t, 4>, 256> &qForms()
{
    static const auto table = [] {
        static const char hexDigits[] = "0123456789ABCDEF";
        std::array<std::array<char16_t, 4>, 256> forms{};
        for (int c = 0; c < 256; ++c) {
            if (standsForItselfInQ(uchar(c)))
                forms[c] = {char16_t(c), 0, 0, 1};
            else if (c == ' ')
                forms[c] = {u'_', 0, 0, 1};
            else
                forms[c] = {u'=', char16_t(hexDigits[c >> 4]), char16_t(hexDigits[c & 15]), 3};
        }
        return forms;
    }();
    return table;
}

char16_t *put(char16_t *to, QByteArrayView piece)
{
    for (const char c : piece)
        *to++ = char16_t(uchar(c));
    return to;
}

// Room for the Q form of `size` bytes: every byte escaped, a word around every 54 characters,
// and the one character more that writing a byte's form may touch.
qsizetype qFormRoom(qsizetype size, QByteArrayView charset)
{
    const qsizetype wordRoom = 2 + charset.size() + 3 + 2 + kFold.size();
    return size * 3 + (size * 3 / kQWordLimit + 1) * wordRoom + 1;
}

// Writes the Q form of the character at `pos` to `to`; moves `pos` past it.
template <bool utf8, typename Unit, typename Forms>
char16_t *putQCharacter(const Forms &forms, const Unit *units, qsizetype size, qsizetype &pos, char16_t *to)
{
    qsizetype next = pos + 1;
    if constexpr (utf8) {
        while (next < size && (uchar(units[next]) & 0xC0) == 0x80)
            ++next;
    }
    do {
        // All four characters are written, without a branch; only those that count stay.
        const std::array<char16_t, 4> &form = forms[uchar(units[pos])];
        std::memcpy(to, form.data(), sizeof form);
        to += form[3];
    } while (++pos < next);
    return to;
}

// Writes the Q form to `begin` (with qFormRoom() bytes of room) and gives its length. `units`
// are the text's bytes: its UTF-8 bytes, or its own characters when it fits Latin-1.
template <bool utf8, typename Unit>
qsizetype qForm(const Unit *units, qsizetype size, QByteArrayView charset, char16_t *const begin)
{
    const auto &forms = qForms();
    char16_t *to = begin;
    for (qsizetype pos = 0; pos < size;) {
        if (pos > 0)
            to = put(to, kFold);
        to = put(to, "=?");
        to = put(to, charset);
        to = put(to, "?Q?");
        const char16_t *const wordStart = to;
        // A word ends after the character that brings it to its limit. A byte takes at most
        // three characters: the characters that start within the bytes that surely stay below
        // the limit go without a look at the length, all but the last of them.
        while (pos < size && to - wordStart < kQWordLimit) {
            const qsizetype end = std::min(size, pos + (kQWordLimit - 1 - (to - wordStart)) / 3 + 1);
            while (pos < end)
                to = putQCharacter<utf8>(forms, units, size, pos, to);
        }
        to = put(to, "?=");
    }
    return to - begin;
}

// Calls piece(start, end) for each piece of at most 42 bytes that a B word holds, never
// splitting a character; without `utf8Bytes` every byte is a character.
template <typename Piece> void forEachBPiece(qsizetype size, const char *utf8Bytes, Piece piece)
{
    for (qsizetype start = 0; start < size;) {
        qsizetype end = std::min(start + kBPieceBytes, size);
        if (utf8Bytes) {
            end = start + 1;
            for (qsizetype next = end; next < size;) {
                next = nextCharacter(QByteArrayView(utf8Bytes, size), next, true);
                if (next - start > kBPieceBytes)
                    break;
                end = next;
            }
        }
        piece(start, end);
        start = end;
    }
}

void bForm(QByteArrayView bytes, bool utf8, QByteArrayView charset, Bytes &out)
{
    forEachBPiece(bytes.size(), utf8 ? bytes.data() : nullptr, [&](qsizetype start, qsizetype end) {
        if (start > 0)
            write(out, kFold);
        openEncodedWord(out, charset, 'B');
        // A piece fits one base64 line.
        const qsizetype at = out.size();
        out.resize(at + (end - start + 2) / 3 * 4);
        writeBase64(out.data() + at, reinterpret_cast<const uchar *>(bytes.data()) + start, end - start);
        write(out, "?=");
    });
}

qsizetype bFormLength(qsizetype size, const char *utf8Bytes, QByteArrayView charset)
{
    qsizetype length = 0;
    forEachBPiece(size, utf8Bytes, [&](qsizetype start, qsizetype end) {
        length += (start > 0 ? kFold.size() : 0) + charset.size() + 7 + (end - start + 2) / 3 * 4;
    });
    return length;
}

} // namespace

bool isEightBit(QStringView text)
{
    return !QtPrivate::isAscii(text) || text.contains(QChar(0x7f));
}

bool needsUtf8(QStringView text)
{
    // Qt's own scan works on many characters at once; mail text passes here for every mail.
    return !QtPrivate::isLatin1(text);
}

QString withoutLineBreaks(const QString &text)
{
    // Values are set for every mail of a run, and nearly all are one line already.
    const bool oneLine = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    return oneLine ? text : QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

QString withCrLf(const QString &text)
{
    QString normalised;
    normalised.reserve(text.size() + text.size() / 32 + 2);
    const QChar *run = text.constData();
    const QChar *const end = run + text.size();
    for (const QChar *at = run; at < end; ++at) {
        const char16_t c = at->unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        normalised.append(run, at - run);
        normalised += QLatin1String("\r\n");
        if (c == u'\r' && at + 1 < end && at[1] == u'\n')
            ++at;
        run = at + 1;
    }
    normalised.append(run, end - run);
    return normalised;
}

QByteArray mailBytes(QStringView text)
{
    return charsetBytes(text, needsUtf8(text));
}

QByteArray charsetBytes(QStringView text, bool utf8)
{
    return utf8 ? text.toUtf8() : platform::toLatin1(text);
}

QByteArray EncodeBase64Bytes(QByteArrayView bytes)
{
    const qsizetype length = bytes.size();
    if (length == 0)
        return {};
    constexpr qsizetype kLineBytes = kGroupsPerLine * 3;
    const qsizetype groups = (length + 2) / 3;
    const qsizetype lines = (groups + kGroupsPerLine - 1) / kGroupsPerLine;
    QByteArray result(groups * 4 + lines * 2, Qt::Uninitialized);
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    char *out = result.data();
    for (qsizetype start = 0; start < length; start += kLineBytes) {
        out = writeBase64(out, in + start, std::min(kLineBytes, length - start));
        *out++ = '\r';
        *out++ = '\n';
    }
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
    // A short last group gives 2 or 3 digits and 2 or 1 pad characters: always 4 in all.
    QByteArray line(1 + (length + 2) / 3 * 4, '=');
    char *out = line.data();
    *out++ = uuDigit(int(length));
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype pos = 0; pos < length; pos += 3) {
        const qsizetype count = std::min<qsizetype>(3, length - pos);
        const uchar b0 = in[pos], b1 = count > 1 ? in[pos + 1] : 0, b2 = count > 2 ? in[pos + 2] : 0;
        const int digits[4] = {b0 >> 2, (b0 & 3) << 4 | b1 >> 4, (b1 & 15) << 2 | b2 >> 6, b2 & 63};
        for (int i = 0; i <= count; ++i)
            *out++ = uuDigit(digits[i]);
    }
    return line;
}

namespace {

// Appends the encoded words of a text above plain ASCII to `out`. The Q form is written
// straight into `out`'s buffer, which a header encoded for every mail keeps from the last.
void appendEncodedWords(QStringView text, bool utf8, QString &out)
{
    const QByteArrayView charset = utf8 ? QByteArrayView("UTF-8") : QByteArrayView("ISO-8859-1");
    Bytes bytes;
    if (utf8)
        appendUtf8(bytes, text);
    const qsizetype size = utf8 ? bytes.size() : text.size();
    const qsizetype start = out.size();
    out.resize(start + qFormRoom(size, charset));
    char16_t *const q = reinterpret_cast<char16_t *>(out.data()) + start;
    // A Latin-1 text's characters are its bytes: they need no copy for the Q form.
    const qsizetype qLength =
        utf8 ? qForm<true>(bytes.constData(), size, charset, q) : qForm<false>(text.utf16(), size, charset, q);
    // The B form is made only when it is the shorter: its length follows from its pieces.
    if (qLength < bFormLength(size, utf8 ? bytes.constData() : nullptr, charset)) {
        out.truncate(start + qLength);
        return;
    }
    out.truncate(start);
    if (!utf8) {
        bytes.resize(text.size());
        std::transform(text.cbegin(), text.cend(), bytes.begin(), [](QChar c) { return char(c.unicode()); });
    }
    Bytes words;
    bForm(QByteArrayView(bytes.constData(), bytes.size()), utf8, charset, words);
    out.append(QLatin1StringView(words.constData(), words.size()));
}

} // namespace

char16_t *WriteQCharacters(QStringView latin1, char16_t *to)
{
    const auto &forms = qForms();
    for (qsizetype pos = 0; pos < latin1.size();)
        to = putQCharacter<false>(forms, latin1.utf16(), latin1.size(), pos, to);
    return to;
}

bool IsOneQWord(qsizetype characters, qsizetype qCharacters)
{
    const QByteArrayView charset("ISO-8859-1");
    const qsizetype wordLength = 2 + charset.size() + 3 + qCharacters + 2;
    return qCharacters <= kQWordLimit && wordLength < bFormLength(characters, nullptr, charset);
}

QString EncodeHeaderText(const QString &text, bool quoting)
{
    QString out;
    AppendHeaderText(text, quoting, out);
    return out;
}

void EncodeHeaderText(const QString &text, bool quoting, QString &out)
{
    out.truncate(0);
    AppendHeaderText(text, quoting, out);
}

void AppendHeaderText(QStringView text, bool quoting, QString &out)
{
    const TextTraits traits = textTraits(text);
    if (traits.eightBit)
        appendEncodedWords(text, traits.utf8, out);
    else if (quoting)
        out.append(QLatin1Char('"')).append(text).append(QLatin1Char('"'));
    else
        out.append(text);
}

} // namespace SendMailEncoders
