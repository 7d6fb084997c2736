#include "mailing/clsBubbleSort.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <vector>

void clsBubbleSort::SortStringArray(QStringList &array, qsizetype lower, qsizetype upper) const
{
    const auto inBounds = [&](qsizetype index) { return index >= 0 && index < array.size(); };
    if (array.isEmpty() || array.first().isEmpty() || !inBounds(lower) || !inBounds(upper) || lower >= upper)
        return;

    // One collation key per entry instead of a collation per comparison: a list of
    // 100,000 addresses sorts in a fraction of a second. Folding the case first keeps the
    // order case-blind also in the C locale, whose collation ignores the case setting.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Entry {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(upper - lower + 1));
    for (qsizetype i = lower; i <= upper; ++i)
        entries.push_back({collator.sortKey(array.at(i).toCaseFolded()), i});

    const bool descending = m_compareTarget > 0;
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry &a, const Entry &b) {
        const int result = a.key.compare(b.key);
        return descending ? result > 0 : result < 0;
    });

    QStringList sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        sorted.append(array.at(entry.index));
    std::move(sorted.begin(), sorted.end(), array.begin() + lower);
}
