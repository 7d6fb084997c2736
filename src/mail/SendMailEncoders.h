#pragma once

#include <QByteArray>
#include <QString>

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
// The text as written into a header: plain ASCII as it is, other text as the shorter of the
// Q and B encoded-word forms. Quoting off, the text is unstructured (a subject). Quoting on, it
// is a phrase (a display name): kept on one line, plain ASCII becomes a quoted string with
// quote and backslash escaped, and a Q word encodes every character a phrase may not hold.
QString EncodeHeaderText(QStringView text, bool quoting);
// The same appended to `out`.
void AppendHeaderText(QStringView text, bool quoting, QString &out);

// What a text brings to the wire. The traits of a text made of parts are those of its parts
// together, so a template's own parts are looked at once.
struct TextTraits {
    // A character above Latin-1: the text goes out as UTF-8.
    bool utf8 = false;
    // A character above 126: the text is not plain ASCII.
    bool eightBit = false;
    bool lineBreak = false;

    TextTraits &operator|=(const TextTraits &other)
    {
        utf8 = utf8 || other.utf8;
        eightBit = eightBit || other.eightBit;
        lineBreak = lineBreak || other.lineBreak;
        return *this;
    }
};
TextTraits textTraits(QStringView text);

// One-line values go into header and command lines: a line break there would start a new line.
QString withoutLineBreaks(const QString &text);

// The bytes a text is sent as: Latin-1 when it fits, UTF-8 otherwise.
bool needsUtf8(QStringView text);
QByteArray mailBytes(QStringView text);
// The text in the charset chosen for the whole it belongs to; `utf8` is false only for a text
// that fits Latin-1.
QByteArray charsetBytes(QStringView text, bool utf8);
// Every line break a text may hold (CR LF, CR or LF) becomes CR LF, so every line is seen
// as a line.
QString withCrLf(const QString &text);

} // namespace SendMailEncoders
