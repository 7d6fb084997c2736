#include "platform/QtMessageBox.h"

#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQtButtons(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoxButtons::OkHelp:
        return QMessageBox::Ok | QMessageBox::Help;
    case BoxButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

BoxAnswer fromQtButton(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    case QMessageBox::Cancel:
        return BoxAnswer::Cancel;
    case QMessageBox::Help:
        return BoxAnswer::Help;
    default:
        return BoxAnswer::Ok;
    }
}

void applyCaptions(QMessageBox &box, const BoxRequest &request)
{
    const QList<QMessageBox::StandardButton> order{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel,
                                                   QMessageBox::Ok, QMessageBox::Help};
    qsizetype next = 0;
    for (QMessageBox::StandardButton which : order) {
        if (QAbstractButton *button = box.button(which); button && next < request.captions.size())
            button->setText(request.captions[next++]);
    }
}

} // namespace

void installQtMessageBox()
{
    setMessageBoxHandler([](const BoxRequest &request) {
        QMessageBox box(toQtIcon(request.icon), request.title, request.text, toQtButtons(request.buttons),
                        QApplication::activeWindow());
        applyCaptions(box, request);
        return fromQtButton(box.exec());
    });
    setModelessBoxHandler([](const BoxRequest &request) -> BoxUpdater {
        auto *box = new QMessageBox(toQtIcon(request.icon), request.title, request.text, toQtButtons(request.buttons),
                                    QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        applyCaptions(*box, request);
        box->show();
        QPointer<QMessageBox> open(box);
        return [open](const QString &text) {
            if (!open || !open->isVisible())
                return false;
            open->setText(text);
            return true;
        };
    });
}

} // namespace platform
