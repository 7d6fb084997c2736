/*
 * Holds the process-wide handlers behind every message box. A blocking box goes to a handler that,
 * until one is installed, logs the box and picks the cautious answer. A modeless box goes to its
 * own handler when one is set, and otherwise falls back to the blocking handler.
 */
#include "platform/MessageBox.h"

#include <QDebug>
#include <utility>

namespace platform {
namespace {

// Without a window system nobody can answer: report the box and take the safe answer.
BoxAnswer answerUnattended(const BoxRequest &request)
{
    qWarning().noquote() << request.title << ":" << request.text;
    switch (request.buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel:
        return BoxAnswer::No;
    case BoxButtons::OkCancel:
        return BoxAnswer::Cancel;
    default:
        return BoxAnswer::Ok;
    }
}

BoxHandler &currentHandler()
{
    static BoxHandler handler = answerUnattended;
    return handler;
}

ModelessBoxHandler &currentModelessHandler()
{
    static ModelessBoxHandler handler;
    return handler;
}

} // namespace

BoxHandler setMessageBoxHandler(BoxHandler handler)
{
    BoxHandler previous = currentHandler();
    // An empty handler restores the unattended one, so the blocking handler is never empty.
    currentHandler() = handler ? std::move(handler) : BoxHandler(answerUnattended);
    return previous;
}

BoxAnswer showMessageBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons)
{
    return currentHandler()(BoxRequest{text, title, icon, buttons});
}

BoxAnswer showMessageBox(const BoxRequest &request)
{
    return currentHandler()(request);
}

ModelessBoxHandler setModelessBoxHandler(ModelessBoxHandler handler)
{
    // Unlike the blocking handler, this one may be set empty, which switches modeless boxes back
    // to the fallback below.
    return std::exchange(currentModelessHandler(), std::move(handler));
}

BoxUpdater showModelessMessageBox(const BoxRequest &request)
{
    if (currentModelessHandler())
        return currentModelessHandler()(request);
    // The answer is discarded, and the returned updater is empty.
    currentHandler()(request);
    return {};
}

} // namespace platform
