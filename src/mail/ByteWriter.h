#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QSysInfo>

#include <algorithm>
#include <cstring>

// Appends many small pieces to a byte array through a pointer, making room only when a piece
// does not fit: QByteArray's own append is general (detaching, overlapping data) and costs
// many times a short copy. The array holds exactly what was written once the writer is gone.
class ByteWriter {
public:
    // Writes `out` anew, in its own buffer when nobody else holds it, with room for about
    // `room` bytes.
    ByteWriter(QByteArray &out, qsizetype room) : m_out(out)
    {
        m_out.resize(room);
        take(0);
    }
    ~ByteWriter() { m_out.truncate(size()); }
    ByteWriter(const ByteWriter &) = delete;
    ByteWriter &operator=(const ByteWriter &) = delete;

    qsizetype size() const { return m_at - m_begin; }
    char at(qsizetype index) const { return m_begin[index]; }
    // Drops what was written from `size` on.
    void truncate(qsizetype size) { m_at = m_begin + size; }

    void write(char c) { *room(1) = c; }
    void write(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    }
    // A text that fits Latin-1, one byte a character.
    void writeLatin1(QStringView text)
    {
        char *const to = room(text.size());
        const char16_t *from = text.utf16();
        const qsizetype size = text.size();
        // Four characters at a time: their low bytes packed together, as they lie in memory
        // on a little-endian machine.
        qsizetype i = 0;
        for (; QSysInfo::ByteOrder == QSysInfo::LittleEndian && i + 4 <= size; i += 4) {
            quint64 lanes;
            std::memcpy(&lanes, from + i, sizeof lanes);
            lanes = (lanes | lanes >> 8) & 0x0000ffff0000ffff;
            const quint32 bytes = quint32(lanes | lanes >> 16);
            std::memcpy(to + i, &bytes, sizeof bytes);
        }
        for (; i < size; ++i)
            to[i] = char(from[i]);
    }

private:
    // The array is asked for its data only when it grows: each look at it costs a check
    // whether it is shared.
    char *room(qsizetype bytes)
    {
        if (m_end - m_at < bytes) {
            const qsizetype written = size();
            m_out.resize(std::max(written + bytes, 2 * m_out.size()));
            take(written);
        }
        char *const at = m_at;
        m_at += bytes;
        return at;
    }
    void take(qsizetype written)
    {
        m_begin = m_out.data();
        m_at = m_begin + written;
        m_end = m_begin + m_out.size();
    }

    QByteArray &m_out;
    char *m_begin = nullptr;
    char *m_at = nullptr;
    char *m_end = nullptr;
};
