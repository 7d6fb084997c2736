#include "mailing/MessagePage.h"

#include "mailing/PageWidgets.h"
#include "mailing/Twips.h"
#include "platform/PlainTextField.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageWidgets;

namespace {
const int kHeightWithInfo = twipsToPixels(2160);
const int kHeightWithoutInfo = twipsToPixels(2520);
} // namespace

MessagePage::MessagePage(QWidget *parent) : QWidget(parent)
{
    m_txtSubject = textBox(QStringLiteral("txtSubject"), QString(), this);

    m_txtMsg = new QPlainTextEdit(this);
    m_txtMsg->setObjectName(QStringLiteral("txtMsg"));
    m_txtMsg->setToolTip(QStringLiteral("Geben Sie hier den Text Ihrer Nachricht ein."));
    m_txtMsg->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_txtMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messageField = new platform::PlainTextField(m_txtMsg);

    m_cmdOeffnen = pictureButton(QStringLiteral("cmdNachrichtöffnen"), standardIcon(QStyle::SP_DialogOpenButton),
                                 QStringLiteral("Datei öffnen."), this);
    m_cmdSpeichern =
        pictureButton(QStringLiteral("cmdNachrichtspeichern"), standardIcon(QStyle::SP_DialogSaveButton), {}, this);
    m_cmdSpeichern->setEnabled(false);
    m_cmdEditor = pictureButton(QStringLiteral("cmdEditor"), symbolIcon(QStringLiteral("✎")),
                                QStringLiteral("Nachrichtentext im Editor erfassem."), this);
    m_cmdPDF = pictureButton(QStringLiteral("cmdPDF"), symbolIcon(QStringLiteral("PDF")),
                             QStringLiteral("Nachrichtentext als PDF-Datei als Anlage hinzufügen."), this);
    m_cmdPDF->setEnabled(false);

    auto *info = new QHBoxLayout;
    const QString infoTexts[4] = {QStringLiteral("Zeile:"), QString(), QStringLiteral("Zeichen:"), QString()};
    for (int i = 0; i < 4; ++i) {
        m_lblTextInfo[i] = new QLabel(infoTexts[i], this);
        m_lblTextInfo[i]->setObjectName(QStringLiteral("lblTextInfo_%1").arg(i));
        m_lblTextInfo[i]->setMinimumWidth(i % 2 ? 40 : 0);
        info->addWidget(m_lblTextInfo[i]);
    }
    info->addStretch();

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {m_cmdOeffnen, m_cmdSpeichern, m_cmdEditor, m_cmdPDF})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *grid = new QGridLayout(this);
    grid->addWidget(boldLabel(QStringLiteral("Betreff:"), this), 0, 0);
    grid->addWidget(m_txtSubject, 1, 0);
    grid->addWidget(m_txtMsg, 2, 0);
    grid->addLayout(info, 3, 0);
    grid->addLayout(buttons, 1, 1, 3, 1);
    grid->setRowStretch(4, 1);
    setTextInfoVisible(false);
}

void MessagePage::setTextInfoVisible(bool visible)
{
    for (QLabel *label : m_lblTextInfo)
        label->setVisible(visible);
    m_txtMsg->setFixedHeight(visible ? kHeightWithInfo : kHeightWithoutInfo);
}

bool MessagePage::isTextInfoVisible() const
{
    return !m_lblTextInfo[0]->isHidden();
}
