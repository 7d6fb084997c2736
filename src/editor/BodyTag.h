#pragma once

#include <QStringView>

// Whether a text holds "<body" in any case: the editor's sign of an HTML message. Looks
// for "<" first, which is much faster on a long text than a case-blind search for the whole
// tag, since the editor asks after every change.
inline bool ContainsBodyTag(QStringView text)
{
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
        const QStringView name = text.sliced(open + 1);
        if (name.size() >= 4 && name.first(4).compare(u"body", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
