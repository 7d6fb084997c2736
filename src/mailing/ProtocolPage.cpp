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
