#pragma once

#include <QList>

class QListWidget;
class QListWidgetItem;

// Helpers for the program's list boxes.
namespace modListbox {

// Every entry in upper case (toUpper) or lower case.
void ConvertListCase(QListWidget *list, bool toUpper);

// Removes every entry that equals an earlier one exactly (case counts). The first
// occurrence keeps its place, with all it carries besides its text, and the rest keep
// their order; linear in the list's size.
void RemoveDuplicateItems(QListWidget *list);

// Appends copies of the items, each with its text and everything else it carries, in one
// insertion: a list of many entries fills in linear time.
void AppendItems(QListWidget *list, const QList<QListWidgetItem> &items);

} // namespace modListbox
