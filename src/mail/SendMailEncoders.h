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
// The text as written into a header: unchanged (or in double quotes when quoting) when it
// is plain ASCII, otherwise the shorter of the Q and B encoded-word forms.
QString EncodeHeaderText(const QString &text, bool quoting);
// The same into `out`, in its own buffer when nobody else holds it: for a header that changes
// with every mail.
void EncodeHeaderText(const QString &text, bool quoting, QString &out);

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
