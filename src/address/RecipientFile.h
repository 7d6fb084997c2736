#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QListWidget;

// Recipient files (".adr", ".asc", ".txt"): one entry per line, CR LF. Read as they come
// (UTF-8 or Windows-1252); written in Windows-1252 unless an entry needs UTF-8.
namespace recipients {

// The mark of an entry that failed the address check when it was read or taken over.
inline const QString kInvalidMark = QStringLiteral("-->");

// The entries of a file's bytes: lines end at CR LF, CR or LF; each is trimmed of blanks
// and tabs, and blank lines are skipped.
QStringList ParseRecipientLines(QByteArrayView bytes);
QByteArray ComposeRecipientFile(const QStringList &entries);

// Appends each text trimmed of blanks and tabs; one that fails the address check (its box is
// shown) gets the mark in front.
void AppendCheckedAddresses(QListWidget *list, const QStringList &texts);

// Appends the file's entries to the list, an address that fails the check (its box is
// shown) with the mark in front. False when the file cannot be read.
bool ReadRecipientFile(QListWidget *list, const QString &path);
// Replaces the file with all entries as shown; an old file survives a failed write whole.
bool WriteRecipientFile(const QListWidget *list, const QString &path);

} // namespace recipients
