#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

// The mail session's own encoders. Text is encoded in its Latin-1 form; a text with a
// character outside Latin-1 is encoded as UTF-8 instead, so nothing typed is lost.
namespace SendMailEncoders {

// Base64 in lines of 76 characters, CR LF between lines and after the last one.
QByteArray EncodeBase64Bytes(QByteArrayView bytes);
// The same for a text; an empty text gives an empty text.
QString EncodeBase64String(const QString &text);
// The decoded bytes as Latin-1 characters; empty when the input holds a character
// outside the base64 alphabet (line breaks and blanks included).
QString DecodeBase64String(const QString &str2Decode);
// One uuencoded line (without its line end) of at most 63 bytes; more gives an empty result.
QByteArray UUEncodeLine(QByteArrayView bytes);
// The text as written into a header: unchanged (or in double quotes when quoting) when it
// is plain ASCII, otherwise the shorter of the Q and B encoded-word forms.
QString EncodeHeaderText(const QString &text, bool quoting);
// The same into `out`, in its own buffer when nobody else holds it: for a header that changes
// with every mail.
void EncodeHeaderText(const QString &text, bool quoting, QString &out);
// The same appended to `out`.
void AppendHeaderText(QStringView text, bool quoting, QString &out);

// A header text made of pieces, such as a subject with its recipient's values, can be encoded
// piece by piece: EncodeHeaderText gives one Q word, kLatin1QWordStart + the Q characters of
// every piece + "?=", for a Latin-1 text of `characters` characters above plain ASCII whose
// Q characters number `qCharacters`, exactly when IsOneQWord() tells so.
inline constexpr QStringView kLatin1QWordStart = u"=?ISO-8859-1?Q?";
// Writes the Q characters of a Latin-1 text to `to`, which has room for three for each of its
// characters and three more; gives where they end.
char16_t *WriteQCharacters(QStringView latin1, char16_t *to);
bool IsOneQWord(qsizetype characters, qsizetype qCharacters);

// What a short text brings to the wire, found in one pass.
struct TextTraits {
    // A character above Latin-1: the text goes out as UTF-8.
    bool utf8 = false;
    // A character above 126: the text is not plain ASCII.
    bool eightBit = false;
    bool lineBreak = false;

    // The traits of a text made of both.
    TextTraits &operator|=(const TextTraits &other)
    {
        utf8 = utf8 || other.utf8;
        eightBit = eightBit || other.eightBit;
        lineBreak = lineBreak || other.lineBreak;
        return *this;
    }
};
// Inline: it looks at every value of every serial mail.
inline TextTraits textTraits(QStringView text)
{
    // Four characters at a time: or-ed together they show one above Latin-1 or above ASCII;
    // a control character or DEL is rare and looked for once a lane shows one.
    constexpr quint64 kOnes = 0x0001000100010001;
    constexpr quint64 kHigh = 0x8000800080008000;
    const auto below = [](quint64 lanes, quint64 n) { return (lanes - n * kOnes) & ~lanes & kHigh; };
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    quint64 bits = 0;
    quint64 rare = 0;
    const auto look = [&](const char16_t *four) {
        quint64 lanes;
        std::memcpy(&lanes, four, sizeof lanes);
        bits |= lanes;
        rare |= below(lanes, u'\r' + 1) | below(lanes ^ (0x7f * kOnes), 1);
    };
    if (end - at >= 4) {
        for (; end - at >= 4; at += 4)
            look(at);
        // The last characters are looked at with some before them once more.
        if (at < end)
            look(end - 4);
    } else {
        for (; at < end; ++at) {
            bits |= *at;
            rare |= *at <= u'\r' || *at == 0x7f;
        }
    }
    const quint64 any = (bits | bits >> 16 | bits >> 32 | bits >> 48) & 0xffff;
    TextTraits traits;
    traits.utf8 = any > 0xff;
    traits.eightBit = any >= 0x80 || (rare && text.contains(QChar(0x7f)));
    // Only a control character can be a line break.
    traits.lineBreak = rare && (text.contains(u'\r') || text.contains(u'\n'));
    return traits;
}

// One-line values go into header and command lines: a line break there would start a new line.
QString withoutLineBreaks(const QString &text);

// The bytes a text is sent as: Latin-1 when it fits, UTF-8 otherwise.
bool needsUtf8(QStringView text);
// A character above 126: the text is not plain ASCII.
bool isEightBit(QStringView text);
QByteArray mailBytes(QStringView text);
// The text in the charset chosen for the whole it belongs to.
QByteArray charsetBytes(QStringView text, bool utf8);
// Every line break a text may hold (CR LF, CR or LF) becomes CR LF, so every line is seen
// as a line.
QString withCrLf(const QString &text);

} // namespace SendMailEncoders
