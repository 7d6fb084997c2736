#include "ui/FocusHighlight.h"

#include "ui/Module1.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class FocusHighlighter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::FocusIn)
            Module1::SetFocusColor(field);
        else if (event->type() == QEvent::FocusOut)
            Module1::ResetFocusColor(field);
        return false;
    }
};

} // namespace

void highlightOnFocus(QWidget *textField)
{
    textField->installEventFilter(new FocusHighlighter(textField));
}
