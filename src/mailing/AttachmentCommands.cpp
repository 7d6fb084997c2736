/*
 * Connects the attachment page's buttons and list to actions. Files are added through the file
 * dialog or by drag and drop. The selected entry or all entries can be removed. A tooltip shows
 * the entry under the pointer. The object filters events on the list's viewport, which receives
 * both the mouse moves and the drops. Every change to the list's contents is followed by
 * Module1::UpdateHorizontalExtent on the list.
 */
#include "mailing/AttachmentCommands.h"

#include "files/FileDialog.h"
#include "mailing/AttachmentPage.h"
#include "mailing/DroppedFiles.h"
#include "ui/Module1.h"

#include <QDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

AttachmentCommands::AttachmentCommands(AttachmentPage *page, QWidget *owner)
    : QObject(page), m_page(page), m_owner(owner)
{
    connect(page->cmdAnlageHinzufuegen(), &QPushButton::clicked, this, &AttachmentCommands::addAttachments);
    connect(page->cmdAnlageLoeschen(), &QPushButton::clicked, this, &AttachmentCommands::removeSelected);
    connect(page->cmdAnlagenClear(), &QPushButton::clicked, this, &AttachmentCommands::removeAll);
    // The delete button becomes usable only after an entry is clicked. Because the button is the
    // context object, the connection ends when the button is destroyed.
    connect(list(), &QListWidget::itemClicked, page->cmdAnlageLoeschen(),
            [page] { page->cmdAnlageLoeschen()->setEnabled(true); });
    // Without mouse tracking, MouseMove would arrive only while a button is held, and the tooltip
    // would not follow the pointer.
    list()->viewport()->setMouseTracking(true);
    list()->viewport()->installEventFilter(this);
}

QListWidget *AttachmentCommands::list() const
{
    return m_page->lstAnlagen();
}

void AttachmentCommands::addAttachments()
{
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Anlage hinzufügen"));
    // The user's home folder stands in for the drive root the dialog starts at.
    dialog.setDefaultDir(QDir::homePath());
    dialog.setFlags(0x1804);
    dialog.setFilter1Text(QStringLiteral("Alle-Dateien"));
    dialog.setFilter1Suffix(QStringLiteral("*.*"));
    dialog.setMultiSelect(true);
    dialog.sethWnd(m_owner);
    // ShowOpen returns the first chosen file, or an empty string when the dialog is cancelled.
    // FileCount includes that first file, so with three files chosen the loop fetches two more
    // through GetNextFile.
    const QString first = dialog.ShowOpen();
    if (first.isEmpty())
        return;
    list()->addItem(first);
    for (int i = 1; i < dialog.FileCount(); ++i)
        list()->addItem(dialog.GetNextFile());
    Module1::UpdateHorizontalExtent(list());
}

void AttachmentCommands::removeSelected()
{
    // Disabled first, so the button stays off whenever nothing is removed.
    m_page->cmdAnlageLoeschen()->setEnabled(false);
    const int row = list()->currentRow();
    // A current row can exist without being selected. Only a row that is both current and selected
    // is removed.
    if (row < 0 || !list()->item(row)->isSelected())
        return;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete list()->takeItem(row);
    if (list()->count() > 0) {
        // The selection stays at the same row, or moves to the new last row. Removing row 4 of
        // rows 0–4 leaves four rows, and row 3 becomes current.
        list()->setCurrentRow(std::min(row, list()->count() - 1));
        m_page->cmdAnlageLoeschen()->setEnabled(true);
    }
    Module1::UpdateHorizontalExtent(list());
}

void AttachmentCommands::removeAll()
{
    list()->clear();
    Module1::UpdateHorizontalExtent(list());
}

bool AttachmentCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != list()->viewport())
        return false;
    // Returning false after showing the tip lets the list handle the move as usual.
    if (event->type() == QEvent::MouseMove) {
        Module1::ShowListItemTip(list(), int(static_cast<QMouseEvent *>(event)->position().y()), QString());
        return false;
    }
    // Dropped files are taken as they come: no check of type, existence or duplicates.
    return DroppedFiles::handle(event, [this](const QStringList &files) {
        // The page enables sorting on the list, so dropped files take their sorted place rather
        // than the drop order.
        list()->addItems(files);
        Module1::UpdateHorizontalExtent(list());
    });
}
