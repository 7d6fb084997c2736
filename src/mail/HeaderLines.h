#pragma once

#include "mail/SendMailEncoders.h"

#include <QByteArray>
#include <QString>

// Header lines gathered as the bytes that go out: a line in Latin-1 when all of it fits,
// otherwise in UTF-8.
class HeaderLines {
public:
    HeaderLines() { m_bytes.reserve(1024); }

    // "Name: value" and its line end; the name is ASCII, so the value decides the encoding.
    HeaderLines &add(QLatin1StringView name, QStringView value)
    {
        return add(name, QByteArrayView(SendMailEncoders::mailBytes(value)));
    }
    HeaderLines &add(QStringView line) { return add(QLatin1StringView(), line); }
    HeaderLines &add(QLatin1StringView name, QByteArrayView asciiValue)
    {
        m_bytes.append(name.data(), name.size()).append(asciiValue).append("\r\n");
        return *this;
    }
    HeaderLines &add(const char *asciiLine) { return add(QLatin1StringView(asciiLine), QByteArrayView()); }

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};
