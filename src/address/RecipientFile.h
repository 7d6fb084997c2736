#pragma once

#include "address/RecipientTable.h"
#include "ui/DetailsDelegate.h"

#include <QString>
#include <QStringList>

class QListWidget;

// The recipient list box and its files (".adr", ".asc", ".txt", ".csv"). Read as they come (UTF-8,
// UTF-16 or Windows-1252, bare addresses or a table with fields); written in Windows-1252 unless
// an entry needs UTF-8.
//
// Each item's text is its address (with the mark when it failed the check), so checking,
// sorting, removing duplicates and deleting work on the address. Its field values sit in
// the item under FieldValuesRole; the names of the fields, the separator and the place of
// the address column belong to the list (fieldLayout).
namespace recipients {

// The mark of an entry that failed the address check when it was read or taken over.
inline const QString kInvalidMark = QStringLiteral("-->");

// A QStringList in the order of the list's field names; missing trailing values are empty.
inline constexpr int FieldValuesRole = DetailsDelegate::DetailsRole;

FieldLayout fieldLayout(const QListWidget *list);
void setFieldLayout(QListWidget *list, const FieldLayout &layout);
// Each entry's values, exactly as many as the list has field names; an empty list when the
// list has no fields.
QList<QStringList> fieldValues(const QListWidget *list);
// The entries with their fields, as a file holds them.
RecipientTable tableOf(const QListWidget *list);
// Removes every entry; the list has no fields any more.
void clearList(QListWidget *list);

// Appends the table's entries, each address trimmed of blanks and tabs, with its values; an
// address that fails the address check (its box is shown) gets the mark in front. Into an
// empty list the table brings its layout; fields the list does not have yet are added after
// its own, and an entry without a value for a field has it empty.
void AppendCheckedEntries(QListWidget *list, const RecipientTable &table);

// Appends the file's entries to the list, an address that fails the check (its box is
// shown) with the mark in front. False when the file cannot be read; when its text cannot
// be read whole, the list stays as it was and `problem` names the line and the cause.
bool ReadRecipientFile(QListWidget *list, const QString &path, QString *problem = nullptr);
// Replaces the file with all entries as shown, with their fields; an old file survives a
// failed write whole.
bool WriteRecipientFile(const QListWidget *list, const QString &path);

} // namespace recipients
