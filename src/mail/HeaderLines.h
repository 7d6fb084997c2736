#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>

// Header lines gathered as the bytes that go out: a line in Latin-1 when all of it fits,
// otherwise in UTF-8. A header is put together for every mail, so it is written straight
// into one buffer instead of a list of strings joined and converted afterwards.
class HeaderLines {
public:
    HeaderLines() { m_bytes.reserve(1024); }

    // "Name: value" and its line end; the name is ASCII, so the value decides the encoding.
    HeaderLines &add(QLatin1StringView name, QStringView value)
    {
        appendAscii(name.data(), name.size());
        appendText(value);
        appendAscii("\r\n", 2);
        return *this;
    }
    HeaderLines &add(QStringView line) { return add(QLatin1StringView(), line); }
    HeaderLines &add(QLatin1StringView name, QByteArrayView asciiValue)
    {
        appendAscii(name.data(), name.size());
        appendAscii(asciiValue.data(), asciiValue.size());
        appendAscii("\r\n", 2);
        return *this;
    }
    HeaderLines &add(const char *asciiLine) { return add(QLatin1StringView(asciiLine), QByteArrayView()); }

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    // Room for `count` more bytes at the end; the buffer grows in place (QByteArray's general
    // insert costs more than the short pieces of a header line).
    char *extend(qsizetype count)
    {
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + count);
        return m_bytes.data() + at;
    }
    void appendAscii(const char *text, qsizetype count)
    {
        if (count > 0)
            std::memcpy(extend(count), text, size_t(count));
    }
    void appendText(QStringView text)
    {
        if (!QtPrivate::isLatin1(text)) {
            const QByteArray utf8 = text.toUtf8();
            appendAscii(utf8.constData(), utf8.size());
            return;
        }
        char *out = extend(text.size());
        for (const QChar c : text)
            *out++ = char(c.unicode());
    }

    QByteArray m_bytes;
};
