#pragma once

#include "mail/SendMailEncoders.h"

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
    // The text the bytes hold.
    QString text() const { return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes); }
};

// The longest line the wire takes, in bytes, without its CR LF.
constexpr qsizetype kMaxLineBytes = 998;

// The text as it goes on the wire, its line breaks first made CR LF when asked. Without
// that, lines end at CR LF when the text holds one, else at CR, else there is one line.
Bytes prepared(const QString &text, bool breaksToCrLf);
// The same for a text whose traits are known already: those of its parts together.
Bytes prepared(const QString &text, bool breaksToCrLf, const SendMailEncoders::TextTraits &traits);

} // namespace WireText
