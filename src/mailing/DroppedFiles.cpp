/*
 * Provides event-filter helpers for drags onto a control. Each one reacts to DragEnter, DragMove
 * and Drop. Accepting the enter and move events lets the drop happen, and only the Drop itself
 * reaches the callback. handle takes local files, and handleText takes plain text from drags that
 * carry no URLs.
 */
#include "mailing/DroppedFiles.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace DroppedFiles {

bool handle(QEvent *event, const std::function<void(const QStringList &)> &dropped)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves all three
    // types.
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList files;
    if (const QMimeData *data = drop->mimeData(); data != nullptr && data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            // Non-local URLs are passed over. A drag that carries only such URLs is not accepted.
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
    }
    // Returning false leaves the event to the control's own drag handling.
    if (files.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        dropped(files);
    return true;
}

bool handleText(QEvent *event, const std::function<void(const QString &)> &dropped)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *data = drop->mimeData();
    // File drags often carry text as well. Any drag with URLs is left to handle, so a file path
    // never arrives here as text.
    if (data == nullptr || !data->hasText() || data->hasUrls())
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        dropped(data->text());
    return true;
}

} // namespace DroppedFiles
