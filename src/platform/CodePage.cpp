#include "platform/CodePage.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80-0x9F; 0 where Windows-1252 has no character
// (those bytes map to the C1 control of the same value, as the system code page does).
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
        if (kHighControls[i] == 0 && c == 0x80 + i)
            return c;
    }
    return -1;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Bytes with at least one above 0x7F that decode as UTF-8 without an error (overlong forms
// and encoded surrogates are errors).
bool isUtf8WithHighBytes(QByteArrayView bytes, QString *text)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return false;
    // Stateless: a sequence cut off at the end is an error, not left waiting for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString decodeTextFile(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView(kUtf8Mark)))
        return QString::fromUtf8(bytes.sliced(3));
    QString text;
    return isUtf8WithHighBytes(bytes, &text) ? text : fromWindows1252(bytes);
}

QByteArray encodeTextFile(QStringView text)
{
    // Rare Windows-1252 texts such as "Ã¤" give bytes that read back as UTF-8: they go out
    // as UTF-8 too.
    if (isWindows1252(text)) {
        QByteArray bytes = toWindows1252(text);
        if (decodeTextFile(bytes) == text)
            return bytes;
    }
    return QByteArray(kUtf8Mark) + text.toUtf8();
}

QByteArray toWindows1252(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *p = out.data();
    for (QChar ch : text) {
        const int b = windows1252Byte(ch.unicode());
        *p++ = char(b < 0 ? '?' : b);
    }
    return out;
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t high = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : 0;
        *p++ = QChar(high ? high : char16_t(b));
    }
    return out;
}

bool isWindows1252(QStringView text)
{
    for (QChar ch : text)
        if (windows1252Byte(ch.unicode()) < 0)
            return false;
    return true;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

bool isLatin1(QStringView text)
{
    for (QChar ch : text)
        if (ch.unicode() > 0xFF)
            return false;
    return true;
}

QString fromLatin1(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace platform
