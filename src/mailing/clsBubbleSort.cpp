#include "mailing/clsBubbleSort.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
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
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(upper - lower + 1));
    for (qsizetype i = lower; i <= upper; ++i)
        keys.push_back(collator.sortKey(array.at(i).toCaseFolded()));

    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const bool descending = m_compareTarget > 0;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int result = keys[size_t(a)].compare(keys[size_t(b)]);
        return descending ? result > 0 : result < 0;
    });

    QStringList sorted;
    sorted.reserve(qsizetype(order.size()));
    for (qsizetype index : order)
        sorted.append(array.at(lower + index));
    std::move(sorted.begin(), sorted.end(), array.begin() + lower);
}
