#pragma once

#include <QObject>
#include <QString>

// The child control of that name; a test cannot go on without it.
template <typename T> T *control(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromUtf8(name));
    if (!found)
        qFatal("control %s missing", name);
    return found;
}
