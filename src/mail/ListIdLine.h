#pragma once

#include <QString>

// The List-Id of a newsletter (RFC 2919): the list's name reduced to a label, under the
// sender's domain, with the name itself as the phrase.
namespace ListIdLine {

// Lower-case ASCII letters, digits and hyphens, umlauts written out, at most 63 characters;
// "liste" when nothing of the name is left.
QString label(const QString &name);
// The header line without its CR LF; empty when the sender has no usable domain.
QString of(const QString &name, const QString &fromAddress);

} // namespace ListIdLine
