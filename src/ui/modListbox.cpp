/*
 * Keeps list-box entries together with their details, stored under DetailsDelegate::DetailsRole,
 * while entries are deduplicated or reordered. Both reordering helpers read the whole list into an
 * Entries snapshot with entriesOf. They then build the new sequence of texts and details, clear
 * the list and refill it through AppendItems in one addItems call.
 */
#include "ui/modListbox.h"

#include "ui/DetailsDelegate.h"

#include <QHash>
#include <QListWidget>
#include <QSet>

namespace modListbox {
namespace {

struct Entries {
    QStringList texts;
    QList<QStringList> details; // empty when no entry has any
};

Entries entriesOf(const QListWidget *list)
{
    Entries entries;
    entries.texts.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        entries.texts.append(item->text());
        const QVariant details = item->data(DetailsDelegate::DetailsRole);
        // Details become parallel to texts only once some entry has them: the first such row pads
        // the list with empty lists for earlier rows. Details only on row 2 give [{}, {}, d2];
        // none at all leave it empty.
        if (details.isValid() && entries.details.isEmpty())
            entries.details.resize(row);
        if (!entries.details.isEmpty() || details.isValid())
            entries.details.append(details.toStringList());
    }
    return entries;
}

} // namespace

void ConvertListCase(QListWidget *list, bool toUpper)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        item->setText(toUpper ? item->text().toUpper() : item->text().toLower());
    }
}

void RemoveDuplicateItems(QListWidget *list)
{
    const Entries entries = entriesOf(list);
    const qsizetype count = entries.texts.size();
    QSet<QString> seen;
    seen.reserve(count);
    Entries kept;
    int currentKeptRow = -1;
    for (qsizetype row = 0; row < count; ++row) {
        const QString &text = entries.texts[row];
        if (seen.contains(text))
            continue;
        seen.insert(text);
        // currentRow is matched against the source row, so only a first occurrence carries the
        // selection over; if the current row was a duplicate, no row is selected again after the
        // refill.
        if (row == list->currentRow())
            currentKeptRow = int(kept.texts.size());
        kept.texts.append(text);
        if (!entries.details.isEmpty())
            kept.details.append(entries.details[row]);
    }
    // Nothing was dropped, so the list and its current row are left as they are.
    if (kept.texts.size() == count)
        return;
    // Taking rows out one by one moves the tail each time; refilling the list once is linear.
    list->clear();
    AppendItems(list, kept.texts, kept.details);
    if (currentKeptRow >= 0)
        list->setCurrentRow(currentKeptRow);
}

void RefillInOrder(QListWidget *list, const QStringList &texts)
{
    const Entries entries = entriesOf(list);
    QList<QStringList> details;
    if (!entries.details.isEmpty()) {
        // The rows of each text, first to last: the first in `first`, each one's successor in `next`.
        QHash<QString, qsizetype> first;
        first.reserve(entries.texts.size());
        QList<qsizetype> next(entries.texts.size(), -1);
        // Walking backwards leaves first[text] at the earliest row and chains each row in next to
        // the following row of the same text; for A,B,A, next is [2,-1,-1] and first[A] is 0.
        for (qsizetype row = entries.texts.size() - 1; row >= 0; --row) {
            const auto later = first.constFind(entries.texts[row]);
            next[row] = later == first.cend() ? -1 : *later;
            first.insert(entries.texts[row], row);
        }
        details.reserve(texts.size());
        for (const QString &text : texts) {
            // Each use of a text takes its next row and advances the slot along next; a text used
            // more often than it occurs reaches row -1, where value() yields empty details.
            qsizetype &row = first[text];
            details.append(entries.details.value(row));
            row = next.value(row, -1);
        }
    }
    list->clear();
    AppendItems(list, texts, details);
}

void AppendItems(QListWidget *list, const QStringList &texts, const QList<QStringList> &details)
{
    // Rows are numbered from the count before insertion, so the details land on the appended items
    // and not on entries already there.
    const int first = list->count();
    list->addItems(texts);
    // Details beyond the texts are ignored, and an empty detail list sets no data.
    for (qsizetype i = 0; i < details.size() && i < texts.size(); ++i) {
        if (!details[i].isEmpty())
            list->item(first + int(i))->setData(DetailsDelegate::DetailsRole, details[i]);
    }
}

} // namespace modListbox
