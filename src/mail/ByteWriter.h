#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Writes a byte array anew from many small pieces, in the buffer it had when nobody else
// holds it: a part made for every mail reuses the last mail's memory.
class ByteWriter {
public:
    // Empties `out`, with room for about `room` bytes.
    ByteWriter(QByteArray &out, qsizetype room) : m_out(out)
    {
        m_out.resize(0);
        m_out.reserve(room);
    }
    ByteWriter(const ByteWriter &) = delete;
    ByteWriter &operator=(const ByteWriter &) = delete;

    void write(char c) { m_out.append(c); }
    void write(QByteArrayView bytes) { m_out.append(bytes); }

private:
    QByteArray &m_out;
};
