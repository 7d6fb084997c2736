#include "mail/SendMailEncoders.h"

#include "mail/ByteWriter.h"
#include "platform/CodePage.h"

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

// Where the next character starts: every byte in Latin-1, a non-continuation byte in UTF-8.
qsizetype nextCharacter(const QByteArray &bytes, qsizetype pos, bool utf8)
{
    ++pos;
    while (utf8 && pos < bytes.size() && (uchar(bytes[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

const QByteArrayView kFold("\r\n\t");

void openEncodedWord(ByteWriter &out, QByteArrayView charset, char form)
{
    out.write("=?");
    out.write(charset);
    out.write('?');
    out.write(form);
    out.write('?');
}

QByteArray qForm(const QByteArray &bytes, bool utf8, QByteArrayView charset)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    QByteArray result;
    ByteWriter out(result, bytes.size() * 3 + 32);
    qsizetype wordStart = -1; // where the open word's text starts
    for (qsizetype pos = 0; pos < bytes.size();) {
        if (wordStart < 0) {
            openEncodedWord(out, charset, 'Q');
            wordStart = out.size();
        }
        const qsizetype next = nextCharacter(bytes, pos, utf8);
        for (; pos < next; ++pos) {
            const uchar c = uchar(bytes[pos]);
            if (standsForItselfInQ(c)) {
                out.write(char(c));
            } else if (c == ' ') {
                out.write('_');
            } else {
                out.write('=');
                out.write(hexDigits[c >> 4]);
                out.write(hexDigits[c & 15]);
            }
        }
        if (out.size() - wordStart >= kQWordLimit) {
            out.write("?=");
            if (pos < bytes.size())
                out.write(kFold);
            wordStart = -1;
        }
    }
    if (wordStart >= 0)
        out.write("?=");
    return result;
}

// Calls piece(start, end) for each piece of at most 42 bytes that a B word holds, never
// splitting a character.
template <typename Piece> void forEachBPiece(const QByteArray &bytes, bool utf8, Piece piece)
{
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = nextCharacter(bytes, start, utf8);
        for (qsizetype next = end; next < bytes.size();) {
            next = nextCharacter(bytes, next, utf8);
            if (next - start > kBPieceBytes)
                break;
            end = next;
        }
        piece(start, end);
        start = end;
    }
}

QByteArray bForm(const QByteArray &bytes, bool utf8, QByteArrayView charset)
{
    QByteArray result;
    ByteWriter out(result, bytes.size() * 2 + 32);
    forEachBPiece(bytes, utf8, [&](qsizetype start, qsizetype end) {
        if (start > 0)
            out.write(kFold);
        openEncodedWord(out, charset, 'B');
        // A piece fits one base64 line: its line end is left out.
        out.write(QByteArrayView(EncodeBase64Bytes(QByteArrayView(bytes).sliced(start, end - start))).chopped(2));
        out.write("?=");
    });
    return result;
}

qsizetype bFormLength(const QByteArray &bytes, bool utf8, QByteArrayView charset)
{
    qsizetype length = 0;
    forEachBPiece(bytes, utf8, [&](qsizetype start, qsizetype end) {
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
    const qsizetype groups = (length + 2) / 3;
    const qsizetype lines = (groups + kGroupsPerLine - 1) / kGroupsPerLine;
    QByteArray result(groups * 4 + lines * 2, Qt::Uninitialized);
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    char *out = result.data();

    const qsizetype fullGroups = length / 3;
    qsizetype group = 0;
    while (group < fullGroups) {
        const qsizetype lineEnd = std::min(group + kGroupsPerLine, fullGroups);
        for (; group < lineEnd; ++group, in += 3)
            out = writeGroup(out, groupValue(in));
        if (group % kGroupsPerLine == 0 && group < groups) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    const qsizetype rest = length - fullGroups * 3;
    if (rest > 0) {
        const uchar last[3] = {in[0], rest == 2 ? in[1] : uchar(0), 0};
        out = writeGroup(out, groupValue(last));
        std::memset(out - (3 - rest), '=', 3 - rest);
    }
    *out++ = '\r';
    *out++ = '\n';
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

QString EncodeHeaderText(const QString &text, bool quoting)
{
    if (!isEightBit(text))
        return quoting ? QLatin1Char('"') + text + QLatin1Char('"') : text;
    const bool utf8 = needsUtf8(text);
    const QByteArray bytes = charsetBytes(text, utf8);
    const QByteArrayView charset = utf8 ? QByteArrayView("UTF-8") : QByteArrayView("ISO-8859-1");
    // The B form is made only when it is the shorter: its length follows from its pieces.
    const QByteArray q = qForm(bytes, utf8, charset);
    return QString::fromLatin1(q.size() < bFormLength(bytes, utf8, charset) ? q : bForm(bytes, utf8, charset));
}

} // namespace SendMailEncoders
