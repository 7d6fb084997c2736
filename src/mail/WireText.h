#pragma once

#include <QByteArray>
#include <QString>

// A message text as it goes on the wire: every line break CR LF, lines starting with "."
// dot-stuffed, lines longer than 998 bytes cut, in Latin-1 or, when a character needs it,
// in UTF-8.
namespace WireText {

// The bytes of a text ready for the wire, with what its body part header declares.
struct Bytes {
    QByteArray bytes;
    bool utf8 = false;
    // A character above 126: the part goes out as 8bit.
    bool eightBit = false;

    // The length of the text the bytes hold, in characters, found without making the text.
    qsizetype characters() const;
};

// The longest line the wire takes, in bytes, without its CR LF.
constexpr qsizetype kMaxLineBytes = 998;

// The text as it goes on the wire, its line breaks first made CR LF when asked; tells
// whether it holds a character above 126.
QString prepared(const QString &text, bool breaksToCrLf, bool *eightBit);
// Appends the lines of `text`, which end at `separator` (CR LF or CR; empty: one line),
// dot-stuffed and cut at the line limit for the charset the whole text goes out in.
void appendPreparedLines(QString &out, QStringView text, QStringView separator, bool utf8);

} // namespace WireText
