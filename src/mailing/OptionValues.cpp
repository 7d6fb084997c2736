#include "mailing/OptionValues.h"

#include "mailing/OptionsPage.h"
#include "mailing/ServerPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>

namespace {

// Priority by list position: "Normal", "Hoch", "Niedrig".
int priorityAt(int position)
{
    static const int priorities[3] = {3, 1, 5};
    return position >= 0 && position < 3 ? priorities[position] : 0;
}

} // namespace

OptionValues::OptionValues(OptionsPage *options, ServerPage *server, QObject *parent)
    : QObject(parent), m_options(options), m_server(server)
{
    auto follow = [this](QCheckBox *box, bool &value) {
        connect(box, &QCheckBox::toggled, this, [&value](bool checked) { value = checked; });
    };
    follow(server->ckLogin(), m_useAuthentication);
    follow(server->chkPOP3Login(), m_usePopAuthentication);
    follow(options->ckHtml(), m_asHtml);
    follow(options->ckReceipt(), m_receipt);

    connect(options->optEncodeType(), &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked)
            encodingChosen(index);
    });
    connect(options->cboPriority(), &QComboBox::currentIndexChanged, this,
            [this](int position) { m_priority = priorityAt(position); });
    options->cboPriority()->installEventFilter(this);
}

void OptionValues::encodingChosen(int index)
{
    const bool mime = index == 0;
    m_encodeType = mime ? 0 : 1;
    QCheckBox *mimeOnly[3] = {m_options->ckHtml(), m_options->ckReceipt(), m_server->ckLogin()};
    for (QCheckBox *box : mimeOnly) {
        if (!mime)
            box->setChecked(false);
        box->setEnabled(mime);
    }
    m_options->cboPriority()->setEnabled(mime);
}

bool OptionValues::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Tab still leaves the list: moving the focus is not typing into it.
        const bool passes = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Tab || key == Qt::Key_Backtab;
        if (!passes)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
