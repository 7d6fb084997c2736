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
    m_cmdUnzustellbareAbrufen = PageWidgets::captionButton(
        QStringLiteral("cmdUnzustellbareAbrufen"), QStringLiteral("&Unzustellbare abrufen"),
        QStringLiteral("Die Unzustellbarkeitsberichte des letzten Versands aus dem eigenen Postfach lesen (IMAP oder "
                       "POP3) und zeigen, welche Adressen nicht mehr erreichbar sind. Im Postfach wird nichts gelöscht."),
        frame);
    m_cmdVersandAnhalten = PageWidgets::captionButton(
        QStringLiteral("cmdVersandAnhalten"), QStringLiteral("Versand an&halten"),
        QStringLiteral("Den Versand nach der laufenden Mail anhalten; er kann später fortgesetzt werden."), frame);
    m_cmdVersandAnhalten->setEnabled(false);
    m_cmdJetztFortsetzen = PageWidgets::captionButton(QStringLiteral("cmdJetztFortsetzen"),
                                                      QStringLiteral("&Jetzt fortsetzen"),
                                                      QStringLiteral("Die Pause beenden und sofort weitersenden."), frame);
    m_cmdJetztFortsetzen->setEnabled(false);
    m_lblVoraussichtlichesEnde = new QLabel(frame);
    m_lblVoraussichtlichesEnde->setObjectName(QStringLiteral("lblVoraussichtlichesEnde"));

    auto *column = new QVBoxLayout(frame);
    column->addWidget(m_lstStatus);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_lblProgress, 1);
    bottom->addWidget(m_cmdUnzustellbareAbrufen);
    bottom->addWidget(m_cmdAbgewieseneSpeichern);
    column->addLayout(bottom);
    auto *run = new QHBoxLayout;
    run->addWidget(m_lblVoraussichtlichesEnde, 1);
    run->addWidget(m_cmdJetztFortsetzen);
    run->addWidget(m_cmdVersandAnhalten);
    column->addLayout(run);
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
