/*
 * Builds the attachment page: a sorted list that accepts drops, three buttons to its right in a
 * grid, and a hidden line edit. It only creates and lays out widgets. AttachmentCommands connects
 * their behaviour through the accessors.
 */
#include "mailing/AttachmentPage.h"

#include "mailing/PageWidgets.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace PageWidgets;

AttachmentPage::AttachmentPage(QWidget *parent) : QWidget(parent)
{
    m_lstAnlagen = new QListWidget(this);
    m_lstAnlagen->setObjectName(QStringLiteral("lstAnlagen"));
    // With sorting on, entries appear in alphabetical order, whatever order they were added in.
    m_lstAnlagen->setSortingEnabled(true);
    m_lstAnlagen->setAcceptDrops(true);
    m_lstAnlagen->setMouseTracking(true);

    m_txtAttach = textBox(QStringLiteral("txtAttach"), QString(), this);
    // The field takes no space on the page, but its text stays readable for the run.
    m_txtAttach->hide();

    m_cmdHinzufuegen = captionButton(QStringLiteral("cmdAnlageHinzufügen"), QStringLiteral("&Hinzufügen"), {}, this);
    m_cmdLoeschen = captionButton(QStringLiteral("cmdAnlageLöschen"), QStringLiteral("&Entfernen"), {}, this);
    // Stays off until an entry is clicked.
    m_cmdLoeschen->setEnabled(false);
    m_cmdClear = captionButton(QStringLiteral("cmdAnlagenClear"), QStringLiteral("Liste &löschen"), {}, this);

    auto *grid = new QGridLayout(this);
    // The list spans rows 0–3 and the buttons sit in rows 0–2. The stretch on row 3 keeps the
    // buttons packed at the top.
    grid->addWidget(m_lstAnlagen, 0, 0, 4, 1);
    grid->addWidget(m_cmdHinzufuegen, 0, 1);
    grid->addWidget(m_cmdLoeschen, 1, 1);
    grid->addWidget(m_cmdClear, 2, 1);
    grid->setRowStretch(3, 1);
}
