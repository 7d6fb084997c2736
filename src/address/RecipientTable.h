#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// Recipient files: one address a line, or a table as spreadsheets export it, where each
// line holds the address and the recipient's fields, separated by ";" or a tab, quoted the
// CSV way, with an optional first line that names the columns.
namespace recipients {

// How a list's fields sit in its file.
struct FieldLayout {
    // The fields besides the address, in column order; empty for bare addresses.
    QStringList names;
    // The heading of the address column and its place among the columns.
    QString addressName = QStringLiteral("E-Mail");
    qsizetype addressColumn = 0;
    // ';' or '\t'; null for a file of bare addresses.
    QChar separator;

    bool operator==(const FieldLayout &) const = default;
};

struct RecipientEntry {
    QString address;
    // In the order of the layout's names; missing trailing values count as empty.
    QStringList values;
    // Where the entry starts in its file or text, counted from 1; 0 when it has none.
    qsizetype line = 0;
};

struct RecipientTable {
    FieldLayout layout;
    QList<RecipientEntry> entries;
};

// The text without blanks, tabs and stray byte-order marks at either end (tab-separated
// exports put tabs around a lone address).
QStringView trimmedOfBlanks(QStringView text);

// The entries of a file of bare addresses: lines end at CR LF, CR or LF; each is trimmed
// as above, and blank lines are skipped.
QStringList ParseRecipientLines(QByteArrayView bytes);
// Bare addresses as the program has always written them: each followed by CR LF.
QByteArray ComposeRecipientFile(const QStringList &entries);

// A list file's text: UTF-16 behind its byte-order mark (either order), else as
// platform::decodeTextFile reads it (UTF-8 or Windows-1252).
QString decodeListFile(QByteArrayView bytes);

// A file's bytes (see decodeListFile), or its text. The separator is the one of the first
// line that holds ";" or a tab outside quotes. A text without either, or whose rows hold one
// cell each, is a list of bare addresses, read as ParseRecipientLines reads it.
// A table that cannot be read whole (a quote left open, a control character in a cell, a row
// with more cells than the header line, a line break in an address) gives an empty table
// and, in `problem`, a German text that names the line and the cause.
RecipientTable ParseRecipientTable(QByteArrayView bytes, QString *problem = nullptr);
RecipientTable ParseRecipientText(const QString &text, QString *problem = nullptr);
// Pasted or dropped text is a table only when it plainly is one: it has fields, and each
// row's address cell is one word with an "@" while no other cell holds an "@". Anything
// else (a mail, an address line of a mail program) is left to the address search.
std::optional<RecipientTable> ParsePastedTable(const QString &text);

// A table with fields is written with a header line, so that reading it again gives the
// same names, and with quotes where a value needs them; bare addresses are written exactly
// as ComposeRecipientFile writes them.
QByteArray ComposeRecipientTable(const RecipientTable &table);

} // namespace recipients

Q_DECLARE_METATYPE(recipients::FieldLayout)
