#pragma once

class QListWidget;

// Helpers for the program's list boxes.
namespace modListbox {

// Every entry in upper case (toUpper) or lower case.
void ConvertListCase(QListWidget *list, bool toUpper);

// Removes every entry that equals an earlier one exactly (case counts). The first
// occurrence keeps its place and the rest keep their order; linear in the list's size.
void RemoveDuplicateItems(QListWidget *list);

} // namespace modListbox
