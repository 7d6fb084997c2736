#include "mailing/frmEmpfaenger.h"

#include "address/AddressRule.h"
#include "platform/MessageBox.h"
#include "ui/FocusHighlight.h"
#include "ui/Module1.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

frmEmpfaenger::frmEmpfaenger(QListWidget *recipients, const QString &editText, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_recipients(recipients), m_editing(!editText.isEmpty())
{
    if (m_editing && recipients->currentItem() && recipients->currentItem()->isSelected())
        m_entry = QPersistentModelIndex(recipients->model()->index(recipients->currentRow(), 0));
    setObjectName(QStringLiteral("frmEmpfaenger"));
    setWindowTitle(m_editing ? QStringLiteral("Empfänger ändern") : QStringLiteral("Empfänger hinzufügen"));

    auto *label = new QLabel(QStringLiteral("eMail-Adresse:"), this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    m_txtAdress = new QLineEdit(editText, this);
    m_txtAdress->setObjectName(QStringLiteral("txtAdress"));
    m_txtAdress->setToolTip(QStringLiteral("Geben Sie hier die eMail-Adresse ein."));
    m_txtAdress->setMinimumWidth(320);
    Module1::MakeFlatBorder(m_txtAdress);
    highlightOnFocus(m_txtAdress);

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_cancelButton = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Return in the field must not confirm an address the user has not finished.
    for (QPushButton *button : {m_okButton, m_cancelButton})
        button->setAutoDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, &frmEmpfaenger::acceptAddress);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_txtAdress);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    Module1::CenterForm(this, owner);
}

bool frmEmpfaenger::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        m_txtAdress->setFocus();
    return QDialog::event(event);
}

void frmEmpfaenger::acceptAddress()
{
    const QString address = m_txtAdress->text().trimmed();
    if (!AddressRule::ConfirmSendable(address)) {
        m_txtAdress->setFocus();
        return;
    }
    if (!m_editing) {
        m_recipients->addItem(address);
    } else if (m_entry.isValid()) {
        m_recipients->model()->setData(m_entry, address, Qt::DisplayRole);
    } else {
        // The entry was removed meanwhile: the address must not land on another one.
        platform::showMessageBox(QStringLiteral("Der Eintrag, der geändert werden sollte, ist nicht mehr in der "
                                                "Liste. Die Änderung wird nicht übernommen."),
                                 QStringLiteral("Empfänger ändern"), platform::BoxIcon::Information);
        reject();
        return;
    }
    accept();
}
