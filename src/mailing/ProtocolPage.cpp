#include "mailing/ProtocolPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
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

    auto *column = new QVBoxLayout(frame);
    column->addWidget(m_lstStatus);
    column->addWidget(m_lblProgress);
    auto *page = new QVBoxLayout(this);
    page->addWidget(frame);
}

void ProtocolPage::addStatus(const QString &status)
{
    m_lstStatus->addItem(status);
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
