#pragma once

#include <QString>
#include <QStringList>

// Turns an HTML message into readable plain text in one left-to-right pass: a few tag
// rules, whitespace folding, an entity table and a quoting mode for block quotes.
// Never fails; malformed input passes through the rules.
namespace modHTML2Text {

// imageTemplate: "%imgalt" and "%imgsrc" stand for an image's alternative text and
// source; an empty template drops images.
QString HtmlToText(const QString &html, const QString &imageTemplate);

// Replaces every occurrence of find regardless of case; the search goes on after the
// inserted replacement, so a replacement containing find is not replaced again.
QString ReplaceNoCase(const QString &text, const QString &find, const QString &replacement);

// The German letters ä Ä ö Ö ü Ü ß and the double quote as character references; every
// other character, "<", ">" and "&" included, stays, so tags in the text stay tags.
QString EncodeHtmlEntities(const QString &text);

// Splits at every delimiter that is not inside the first double-quoted section.
QStringList SplitOutsideQuotes(const QString &text, const QString &delimiter);

// Removes one double quote at the start and one at the end, when present.
QString StripQuotes(const QString &text);

} // namespace modHTML2Text
