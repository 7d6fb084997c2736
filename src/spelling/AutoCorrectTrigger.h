#pragma once

#include "platform/TextField.h"

#include <QObject>
#include <QPointer>

// Corrects the word just typed in a text field's widget: watches its keys and runs
// basAutoKorrektur::AutoCorrectOnKey before each key takes effect. Lives as long as the widget.
class AutoCorrectTrigger : public QObject {
    Q_OBJECT
public:
    AutoCorrectTrigger(platform::TextField *field, QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<platform::TextField> m_field;
};
