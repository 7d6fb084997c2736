#include "platform/MessageBox.h"

#include <QDebug>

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

} // namespace

BoxHandler setMessageBoxHandler(BoxHandler handler)
{
    BoxHandler previous = currentHandler();
    currentHandler() = handler ? std::move(handler) : BoxHandler(answerUnattended);
    return previous;
}

BoxAnswer showMessageBox(const QString &text, const QString &title, BoxIcon icon, BoxButtons buttons)
{
    return currentHandler()(BoxRequest{text, title, icon, buttons});
}

} // namespace platform
