#pragma once

#include <QList>
#include <QStringList>

class QListWidget;

// Helpers for the program's list boxes. Entries may carry details besides their text (see
// DetailsDelegate); the helpers that move entries move their details with them.
namespace modListbox {

// Every entry in upper case (toUpper) or lower case.
void ConvertListCase(QListWidget *list, bool toUpper);

// Removes every entry that equals an earlier one exactly (case counts). The first
// occurrence keeps its place and its details, and the rest keep their order; linear in the
// list's size.
void RemoveDuplicateItems(QListWidget *list);

// Refills the list with its own entries in the order of `texts`, which holds each entry's
// text once; entries of the same text keep their order among themselves.
void RefillInOrder(QListWidget *list, const QStringList &texts);

// Appends entries in one insertion, each with its details where `details` (parallel to
// `texts`, or empty) has them: a list of many entries fills in linear time.
void AppendItems(QListWidget *list, const QStringList &texts, const QList<QStringList> &details = {});

} // namespace modListbox
