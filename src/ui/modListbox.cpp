#include "ui/modListbox.h"

#include <QListWidget>
#include <QSet>

namespace modListbox {

void ConvertListCase(QListWidget *list, bool toUpper)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        item->setText(toUpper ? item->text().toUpper() : item->text().toLower());
    }
}

void RemoveDuplicateItems(QListWidget *list)
{
    const int count = list->count();
    QSet<QString> seen;
    seen.reserve(count);
    QStringList kept;
    int currentKeptRow = -1;
    for (int row = 0; row < count; ++row) {
        const QString text = list->item(row)->text();
        if (seen.contains(text))
            continue;
        seen.insert(text);
        if (row == list->currentRow())
            currentKeptRow = int(kept.size());
        kept.append(text);
    }
    if (kept.size() == count)
        return;
    // Taking rows out one by one moves the tail each time; refilling the list once is linear.
    list->clear();
    list->addItems(kept);
    if (currentKeptRow >= 0)
        list->setCurrentRow(currentKeptRow);
}

} // namespace modListbox
