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

// An entry whose address cannot be sent to, where it stood and why.
struct RefusedEntry {
    qsizetype line = 0;
    QString address;
    QString refusal;
};

// Appends the table's entries, each address trimmed of blanks and tabs, with its values; an
// address that the address rule refuses gets the mark in front and is returned. Into an
// empty list the table brings its layout; fields the list does not have yet are added after
// its own, and an entry without a value for a field has it empty.
QList<RefusedEntry> AppendMarkedEntries(QListWidget *list, const RecipientTable &table);
// The same for addresses the user takes over one by one: each refused one shows its box.
void AppendCheckedEntries(QListWidget *list, const RecipientTable &table);

// Appends the file's entries to the list, each refused address marked and listed in
// `refused`. False when the file cannot be read; when its text cannot be read whole, or it
// is no list of addresses at all (binary data, most entries refused), the list stays as it
// was and `problem` says why, naming the line where there is one.
bool ReadRecipientFile(QListWidget *list, const QString &path, QString *problem = nullptr,
                       QList<RefusedEntry> *refused = nullptr);
// Replaces the file with all entries as shown, with their fields; an old file survives a
// failed write whole.
bool WriteRecipientFile(const QListWidget *list, const QString &path);

} // namespace recipients
