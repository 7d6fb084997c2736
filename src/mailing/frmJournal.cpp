#include "mailing/frmJournal.h"

#include "ui/Module1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmJournal::frmJournal(const QString &text, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QStringLiteral("Versandjournal"));
    m_txtJournal = new QPlainTextEdit(this);
    m_txtJournal->setObjectName(QStringLiteral("txtJournal"));
    m_txtJournal->setReadOnly(true);
    m_txtJournal->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtJournal->setPlainText(text);
    Module1::MakeFlatBorder(m_txtJournal);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_txtJournal);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    resize(640, 420);
    Module1::CenterForm(this, owner);
}
