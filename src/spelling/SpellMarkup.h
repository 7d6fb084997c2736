#pragma once

#include <QList>
#include <QString>

// The parts of a message that are not text to check: the {{Feld}} placeholders of serial
// mail, web addresses and e-mail addresses, and in an HTML message its tags (with their
// attribute values), comments, entities and the content of script and style elements.
namespace SpellMarkup {

struct Span {
    int begin; // index of the first character
    int end;   // index after the last character
};

// In text order, not overlapping.
QList<Span> SkippedSpans(const QString &text, bool html);

} // namespace SpellMarkup
