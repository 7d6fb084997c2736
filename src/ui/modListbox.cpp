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
    QList<QListWidgetItem> kept;
    int currentKeptRow = -1;
    for (int row = 0; row < count; ++row) {
        const QListWidgetItem *item = list->item(row);
        const QString text = item->text();
        if (seen.contains(text))
            continue;
        seen.insert(text);
        if (row == list->currentRow())
            currentKeptRow = int(kept.size());
        kept.append(*item);
    }
    if (kept.size() == count)
        return;
    // Taking rows out one by one moves the tail each time; refilling the list once is linear.
    list->clear();
    AppendItems(list, kept);
    if (currentKeptRow >= 0)
        list->setCurrentRow(currentKeptRow);
}

void AppendItems(QListWidget *list, const QList<QListWidgetItem> &items)
{
    const int first = list->count();
    QStringList texts;
    texts.reserve(items.size());
    for (const QListWidgetItem &item : items)
        texts.append(item.text());
    list->addItems(texts);
    // The rows were inserted a moment ago and are not laid out yet: taking over the rest of
    // each item's data needs no notice to the view.
    for (int i = 0; i < items.size(); ++i)
        *list->item(first + i) = items[i];
}

} // namespace modListbox
