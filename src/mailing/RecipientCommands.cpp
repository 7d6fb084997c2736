#include "mailing/RecipientCommands.h"

#include "address/RecipientFile.h"
#include "address/frmClipboard.h"
#include "mailing/DroppedFiles.h"
#include "mailing/RecentLists.h"
#include "mailing/RecipientFileCommands.h"
#include "mailing/RecipientPage.h"
#include "mailing/Twips.h"
#include "mailing/clsBubbleSort.h"
#include "mailing/frmEmpfaenger.h"
#include "ui/Module1.h"
#include "ui/modListbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

RecipientCommands *RecipientCommands::install(RecipientPage *page)
{
    auto *commands = new RecipientCommands(page);
    commands->connectControls();
    recipients::LoadRecentLists(page->cboRecentFiles());
    return commands;
}

RecipientCommands::RecipientCommands(RecipientPage *page) : QObject(page), m_page(page)
{}

QListWidget *RecipientCommands::list() const
{
    return m_page->lstEmpfaenger();
}

void RecipientCommands::connectControls()
{
    RecipientPage *page = m_page;
    connect(page->cmdEmpfaengerHinzufuegen(), &QPushButton::clicked, this, &RecipientCommands::addRecipient);
    connect(page->cmdClipboard(), &QPushButton::clicked, this, &RecipientCommands::openClipboardDialog);
    connect(page->cmdEmpfaengerEntfernenAlle(), &QPushButton::clicked, this, &RecipientCommands::removeAll);
    connect(page->cmdEmpfaengerSpeichern(), &QPushButton::clicked, this,
            [page] { RecipientFileCommands::SaveCommand(page); });
    connect(page->cmdEmpfaengerOeffnen(), &QPushButton::clicked, this,
            [page] { RecipientFileCommands::OpenCommand(page); });
    connect(page->cboRecentFiles(), &QComboBox::activated, this,
            [page] { RecipientFileCommands::ChooseRecentList(page); });
    connect(page->cmdEmpfaengerEntfernen(), &QAbstractButton::clicked, this, &RecipientCommands::removeSelected);
    connect(page->cmdSortAZ(), &QAbstractButton::clicked, this, [this] { SortRecipients(false); });
    connect(page->cmdSortZA(), &QAbstractButton::clicked, this, [this] { SortRecipients(true); });
    connect(page->cmdDuplikate(), &QAbstractButton::clicked, this, &RecipientCommands::removeDuplicates);

    QAbstractButton *remove = page->cmdEmpfaengerEntfernen();
    connect(list(), &QListWidget::itemClicked, remove, [remove] { remove->setEnabled(true); });
    connect(list(), &QListWidget::currentRowChanged, remove, [remove](int row) {
        if (row >= 0)
            remove->setEnabled(true);
    });
    list()->viewport()->setMouseTracking(true);
    list()->viewport()->installEventFilter(this);
    // The list's field layout is a property of the list: the page shows its names.
    list()->installEventFilter(this);
}

bool RecipientCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list() && event->type() == QEvent::DynamicPropertyChange) {
        m_page->showFieldNames(recipients::fieldLayout(list()).names);
        return false;
    }
    if (watched != list()->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        Module1::ShowListItemTip(list(), static_cast<QMouseEvent *>(event)->position().toPoint().y(), QString());
        break;
    case QEvent::MouseButtonDblClick:
        editRecipient();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return DroppedFiles::handle(
                   event, [this](const QStringList &paths) { RecipientFileCommands::DropFiles(m_page, paths); }) ||
               DroppedFiles::handleText(event,
                                        [this](const QString &text) { RecipientFileCommands::DropText(m_page, text); });
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void RecipientCommands::RefreshRecipientList(RecipientPage *page)
{
    QListWidget *recipients = page->lstEmpfaenger();
    recipients->setFixedWidth(twipsToPixels(recipients->count() > 0 ? 5175 : 5775) + page->extraWidth());
    Module1::UpdateHorizontalExtent(recipients);
    page->cmdEmpfaengerHinzufuegen()->setFocus();
}

void RecipientCommands::addRecipient()
{
    frmEmpfaenger dialog(list(), QString(), m_page->window());
    dialog.exec();
    m_page->setRecipientsChanged(true);
    RefreshRecipientList(m_page);
}

void RecipientCommands::editRecipient()
{
    const QListWidgetItem *selected = list()->currentItem();
    const QString editText = selected && selected->isSelected() ? selected->text() : QString();
    auto *dialog = new frmEmpfaenger(list(), editText, m_page->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The list stays as it is while an entry of it is being changed.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    m_page->setRecipientsChanged(true);
}

void RecipientCommands::removeSelected()
{
    m_page->cmdEmpfaengerEntfernen()->setEnabled(false);
    const int row = list()->currentRow();
    QListWidgetItem *selected = list()->currentItem();
    if (!selected || !selected->isSelected())
        return;
    delete list()->takeItem(row);
    if (list()->count() > 0) {
        list()->setCurrentRow(qMin(row, list()->count() - 1));
        m_page->cmdEmpfaengerEntfernen()->setEnabled(true);
    } else {
        recipients::clearList(list());
    }
    m_page->setRecipientsChanged(true);
    RefreshRecipientList(m_page);
}

void RecipientCommands::removeAll()
{
    if (list()->count() == 0)
        return;
    recipients::clearList(list());
    RefreshRecipientList(m_page);
}

void RecipientCommands::SortRecipients(bool descending)
{
    if (list()->count() == 0)
        return;
    QStringList entries;
    entries.reserve(list()->count());
    for (int row = 0; row < list()->count(); ++row)
        entries.append(list()->item(row)->text());
    clsBubbleSort sorter;
    sorter.setSortOrder(descending);
    sorter.SortStringArray(entries, 0, entries.size() - 1);
    // The sorter moves texts; each entry's fields follow its text.
    modListbox::RefillInOrder(list(), entries);
    m_page->setRecipientsChanged(true);
}

void RecipientCommands::removeDuplicates()
{
    if (list()->count() == 0)
        return;
    modListbox::ConvertListCase(list(), false);
    modListbox::RemoveDuplicateItems(list());
    Module1::UpdateHorizontalExtent(list());
    m_page->setRecipientsChanged(true);
}

void RecipientCommands::openClipboardDialog()
{
    auto *dialog = new frmClipboard(list(), m_page->window());
    dialog->takeClipboardAndShow();
}
