#include "spelling/AutoCorrectTrigger.h"

#include "spelling/basAutoKorrektur.h"

#include <QKeyEvent>
#include <QWidget>

AutoCorrectTrigger::AutoCorrectTrigger(platform::TextField *field, QWidget *widget) : QObject(widget), m_field(field)
{
    widget->installEventFilter(this);
}

bool AutoCorrectTrigger::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_field) {
        const auto *key = static_cast<QKeyEvent *>(event);
        basAutoKorrektur::AutoCorrectOnKey(*m_field, key->key(), key->text());
    }
    return QObject::eventFilter(watched, event);
}
