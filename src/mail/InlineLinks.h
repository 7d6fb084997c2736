#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// References to attached files inside the tags of an HTML text, rewritten to "cid:" links so
// the mail shows the attached file in their place.
namespace InlineLinks {

// Rewrites every reference to one of the file names inside a tag of `html`, dropping the
// folder path before the name; tells for each name whether it was referred to. Running it
// again on its result changes nothing.
QList<bool> link(QString &html, const QStringList &names);

} // namespace InlineLinks
