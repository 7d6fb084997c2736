#include "mailing/ProtocolPage.h"

#include "mailing/PageWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ProtocolPage::ProtocolPage(QWidget *parent) : QWidget(parent)
{
    auto *frame = new QGroupBox(QStringLiteral("Protokoll"), this);
    m_lstStatus = new QListWidget(frame);
    m_lstStatus->setObjectName(QStringLiteral("lstStatus"));
    // A long run adds thousands of lines; equal rows keep adding and scrolling cheap.
    m_lstStatus->setUniformItemSizes(true);
    m_lblProgress = new QLabel(frame);
    m_lblProgress->setObjectName(QStringLiteral("lblProgress"));

    m_cmdAbgewieseneSpeichern = PageWidgets::captionButton(
        QStringLiteral("cmdAbgewieseneSpeichern"), QStringLiteral("&Abgewiesene speichern"),
        QStringLiteral("Die Empfänger, die der letzte Versand nicht erreicht hat, als Adress-Datei speichern."), frame);
    m_cmdAbgewieseneSpeichern->setEnabled(false);

    auto *column = new QVBoxLayout(frame);
    column->addWidget(m_lstStatus);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_lblProgress, 1);
    bottom->addWidget(m_cmdAbgewieseneSpeichern);
    column->addLayout(bottom);
    auto *page = new QVBoxLayout(this);
    page->addWidget(frame);
}

void ProtocolPage::addStatus(const QStringList &lines)
{
    m_lstStatus->addItems(lines);
    // A hidden list would lay out all its lines again for every scroll; it scrolls when shown.
    if (m_lstStatus->isVisible())
        m_lstStatus->scrollToBottom();
    m_lstStatus->clearSelection();
}

void ProtocolPage::showEvent(QShowEvent *event)
{
    m_lstStatus->scrollToBottom();
    QWidget::showEvent(event);
}
