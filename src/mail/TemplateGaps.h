#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <span>

// What goes into the gaps of a text template, in order.
using TemplateGaps = std::span<const QStringView>;

// The literal pieces with what goes into the gaps between them; a gap not given is empty.
inline QString filledIn(const QStringList &pieces, TemplateGaps gaps)
{
    const qsizetype count = std::min(pieces.size() - 1, qsizetype(gaps.size()));
    qsizetype size = 0;
    for (const QString &piece : pieces)
        size += piece.size();
    for (qsizetype i = 0; i < count; ++i)
        size += gaps[i].size();
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && i <= count)
            text += gaps[i - 1];
        text += pieces[i];
    }
    return text;
}
