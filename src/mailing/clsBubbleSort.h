#pragma once

#include <QStringList>

// Sorts a range of texts ignoring case, in the collation order of the user's locale.
// Texts equal ignoring case keep their order among themselves.
class clsBubbleSort {
public:
    // false: ascending (the default), true: descending.
    void setSortOrder(bool descending) { m_compareTarget = descending ? 1 : -1; }

    // Sorts array[lower..upper] in place. Leaves the array alone when its first element is
    // empty or an index lies outside it.
    void SortStringArray(QStringList &array, qsizetype lower, qsizetype upper) const;

private:
    int m_compareTarget = -1; // the comparison result that neighbours in order give
};
