#pragma once

#include <QString>

class QComboBox;

// The five most recently opened recipient files, kept in the settings store.
namespace recipients {

inline constexpr int kRecentListCount = 5;

// Makes the path number 1 and moves the others down; a path already present leaves its old
// place, otherwise the oldest is dropped.
void AddRecentList(const QString &path);

// Fills the combo anew with the stored paths, most recent first, each once; it is disabled
// when there are none.
void LoadRecentLists(QComboBox *combo);

} // namespace recipients
