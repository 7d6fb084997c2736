#pragma once

#include <QStringList>
#include <functional>

class QEvent;

// Files dragged from a file manager, or text from another program, onto a control.
namespace DroppedFiles {

// Accepts a drag that carries local files and hands a drop's files, in the order given,
// to `dropped`. True when the event was such a drag or drop and is handled; any other
// event or content is left to the control's own handling.
bool handle(QEvent *event, const std::function<void(const QStringList &)> &dropped);
// Accepts a drag that carries text and hands a drop's text to `dropped`, which decides
// what to take. Drags of local files belong to `handle`.
bool handleText(QEvent *event, const std::function<void(const QString &)> &dropped);

} // namespace DroppedFiles
