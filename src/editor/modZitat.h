#pragma once

#include <QString>

// The editor's text transformations. Lines are separated by CR LF; comparisons are exact.
namespace modZitat {

// Wraps every line longer than Length at single blanks: each wrapped line, counted with
// the blank after each of its words, is at most Length long. Shorter lines stay as they are.
QString FormatByLength(const QString &Expression, int Length);

// A reply quotation: the signature ("-- " or "--" on a line of its own) and everything after
// it is dropped, every line is quoted with QuoteLine.
QString QuoteText(const QString &text, const QString &prefix, int width);

// An already quoted line gets the prefix once more, unwrapped; any other line becomes
// lines of prefix + blank + at most `width` characters, broken at the last blank that fits.
QString QuoteLine(const QString &line, const QString &prefix, int width);

// A minimal HTML page: a "<BR>" at the start of every new line, German letters and double
// quotes as character references, everything else (tags included) as it is.
QString TextToHtml(const QString &text);

} // namespace modZitat
