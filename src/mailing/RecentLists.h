#pragma once

#include <QString>

class QComboBox;

// The five most recently opened recipient files, kept in the settings store.
namespace recipients {

inline constexpr int kRecentListCount = 5;

// Makes the path number 1 and moves the others down; the oldest is dropped. A path
// already present is not removed from its old place.
void AddRecentList(const QString &path);

// Fills the combo with the stored paths, most recent first; it stays disabled when there are none.
void LoadRecentLists(QComboBox *combo);

} // namespace recipients
