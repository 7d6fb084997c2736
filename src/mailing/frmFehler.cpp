#include "mailing/frmFehler.h"

#include "ui/Module1.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmFehler::frmFehler(const QString &report, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFehler"));
    setWindowTitle(QStringLiteral("Fehlerprotokoll"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    m_txtFehler = new QPlainTextEdit(this);
    m_txtFehler->setObjectName(QStringLiteral("txtFehler"));
    m_txtFehler->setToolTip(QStringLiteral("festgestellte Fehler"));
    m_txtFehler->setReadOnly(true);
    m_txtFehler->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtFehler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtFehler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtFehler->setPlainText(QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    Module1::MakeFlatBorder(m_txtFehler);

    // Enter and Escape both close the window.
    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setToolTip(QStringLiteral("Dialogfenster schliessen."));
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_txtFehler);
    layout->addWidget(m_cmdOK, 0, Qt::AlignHCenter);
    setFixedSize(560, 360);
}

void frmFehler::showEvent(QShowEvent *event)
{
    Module1::CenterForm(this, parentWidget());
    QDialog::showEvent(event);
}
