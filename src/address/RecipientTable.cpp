#include "address/RecipientTable.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace recipients {
namespace {

const QChar kQuote = QLatin1Char('"');
const QChar kAt = QLatin1Char('@');

const QChar kByteOrderMark = QChar(0xFEFF);

// Blanks and tabs: tab-separated exports put tabs around the address. A byte-order mark
// inside the text is left over from files joined together.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == kByteOrderMark;
}

// Calls `take` with each line; lines end at CR LF, CR or LF. `take` returns false to stop.
template <typename Take> void forEachLine(QStringView text, Take take)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        if (!take(text.sliced(start, end - start)))
            return;
        if (end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

QStringList bareLines(QStringView text)
{
    QStringList entries;
    forEachLine(text, [&](QStringView line) {
        const QStringView entry = trimmedOfBlanks(line);
        if (!entry.isEmpty())
            entries.append(entry.toString());
        return true;
    });
    return entries;
}

RecipientTable bareTable(QStringView text)
{
    RecipientTable table;
    const QStringList addresses = bareLines(text);
    table.entries.reserve(addresses.size());
    for (const QString &address : addresses)
        table.entries.append({address, {}});
    return table;
}

// The separator of the first line that holds ";" or a tab between its cells; the one it
// holds more often wins, ";" on a tie. Tabs around a bare address do not count: exports
// of one column write them.
QChar detectSeparator(QStringView text)
{
    QChar separator;
    forEachLine(text, [&](QStringView line) {
        int semicolons = 0;
        int tabs = 0;
        bool quoted = false;
        for (QChar c : trimmedOfBlanks(line)) {
            if (c == kQuote)
                quoted = !quoted;
            else if (!quoted && c == QLatin1Char(';'))
                ++semicolons;
            else if (!quoted && c == QLatin1Char('\t'))
                ++tabs;
        }
        if (semicolons + tabs == 0)
            return true;
        separator = semicolons >= tabs ? QLatin1Char(';') : QLatin1Char('\t');
        return false;
    });
    return separator;
}

// Padding around a cell: blanks, and tabs unless they separate the cells.
QStringView trimmedCell(QStringView cell, QChar separator)
{
    const auto pad = [separator](QChar c) {
        return c == QLatin1Char(' ') || c == kByteOrderMark || (c == QLatin1Char('\t') && separator != c);
    };
    qsizetype first = 0;
    qsizetype last = cell.size();
    while (first < last && pad(cell[first]))
        ++first;
    while (last > first && pad(cell[last - 1]))
        --last;
    return cell.sliced(first, last - first);
}

// The cells of one line. A cell in double quotes may hold the separator, and two quotes in
// it stand for one; a quote left open ends with the line. Unquoted cells lose their padding.
QStringList splitRow(QStringView line, QChar separator)
{
    QStringList cells;
    qsizetype i = 0;
    for (;;) {
        qsizetype end = i;
        while (end < line.size() && line[end] != separator && line[end] != kQuote)
            ++end;
        QString cell;
        if (end < line.size() && line[end] == kQuote && trimmedCell(line.sliced(i, end - i), separator).isEmpty()) {
            qsizetype at = end + 1;
            while (at < line.size()) {
                if (line[at] == kQuote) {
                    if (at + 1 < line.size() && line[at + 1] == kQuote) {
                        cell += kQuote;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell += line[at++];
            }
            // Anything between the closing quote and the separator stays with the cell.
            end = at;
            while (end < line.size() && line[end] != separator)
                ++end;
            cell += trimmedCell(line.sliced(at, end - at), separator);
        } else {
            while (end < line.size() && line[end] != separator)
                ++end;
            cell = trimmedCell(line.sliced(i, end - i), separator).toString();
        }
        cells.append(cell);
        if (end >= line.size())
            return cells;
        i = end + 1;
    }
}

bool isAddressHeading(const QString &name)
{
    for (const char *heading : {"E-Mail", "Email", "Mail", "Adresse"}) {
        if (name.compare(QLatin1String(heading), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qsizetype addressColumnOf(const QStringList &header, const QList<QStringList> &rows)
{
    for (qsizetype column = 0; column < header.size(); ++column) {
        if (isAddressHeading(header[column]))
            return column;
    }
    if (!rows.isEmpty()) {
        for (qsizetype column = 0; column < rows.first().size(); ++column) {
            if (rows.first()[column].contains(kAt))
                return column;
        }
    }
    return 0;
}

// Either separator, not only the file's own: a header line with more of the other one would
// be read back with the wrong separator.
bool needsQuotes(const QString &cell)
{
    if (cell.isEmpty())
        return false;
    if (isBlank(cell.front()) || isBlank(cell.back()))
        return true;
    for (QChar c : cell) {
        if (c == QLatin1Char(';') || c == QLatin1Char('\t') || c == kQuote || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

void appendRow(QString &text, const QStringList &cells, QChar separator)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += separator;
        const QString &cell = cells[i];
        if (needsQuotes(cell)) {
            text += kQuote;
            text += QString(cell).replace(kQuote, QStringLiteral("\"\""));
            text += kQuote;
        } else {
            text += cell;
        }
    }
    text += QLatin1String("\r\n");
}

} // namespace

QStringView trimmedOfBlanks(QStringView line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isBlank(line[first]))
        ++first;
    while (last > first && isBlank(line[last - 1]))
        --last;
    return line.sliced(first, last - first);
}

QStringList ParseRecipientLines(QByteArrayView bytes)
{
    return bareLines(platform::decodeTextFile(bytes));
}

QByteArray ComposeRecipientFile(const QStringList &entries)
{
    QString text;
    for (const QString &entry : entries)
        text += entry + QLatin1String("\r\n");
    return platform::encodeTextFile(text);
}

RecipientTable ParseRecipientTable(QByteArrayView bytes)
{
    return ParseRecipientText(platform::decodeTextFile(bytes));
}

RecipientTable ParseRecipientText(const QString &text)
{
    const QChar separator = detectSeparator(text);
    if (separator.isNull())
        return bareTable(text);

    QList<QStringList> rows;
    forEachLine(text, [&](QStringView line) {
        if (trimmedOfBlanks(line).isEmpty())
            return true;
        QStringList cells = splitRow(line, separator);
        const bool empty =
            std::all_of(cells.cbegin(), cells.cend(), [](const QString &cell) { return cell.isEmpty(); });
        if (!empty)
            rows.append(std::move(cells));
        return true;
    });
    // A first line without an address names the columns.
    QStringList header;
    if (!rows.isEmpty() && rows.first().size() > 1 &&
        std::none_of(rows.first().cbegin(), rows.first().cend(),
                     [](const QString &cell) { return cell.contains(kAt); }))
        header = rows.takeFirst();

    qsizetype width = header.size();
    for (const QStringList &row : rows)
        width = qMax(width, row.size());
    // Rows of one cell only, the separator stood in empty rows alone: bare addresses.
    if (width < 2)
        return bareTable(text);
    RecipientTable table;
    FieldLayout &layout = table.layout;
    layout.separator = separator;
    layout.addressColumn = addressColumnOf(header, rows);
    const auto heading = [&](qsizetype column) {
        return column < header.size() && !header[column].isEmpty() ? header[column]
                                                                   : QStringLiteral("Feld%1").arg(column + 1);
    };
    if (layout.addressColumn < header.size() && !header[layout.addressColumn].isEmpty())
        layout.addressName = header[layout.addressColumn];
    for (qsizetype column = 0; column < width; ++column) {
        if (column != layout.addressColumn)
            layout.names.append(heading(column));
    }

    table.entries.reserve(rows.size());
    for (const QStringList &row : rows) {
        RecipientEntry entry;
        entry.address = row.value(layout.addressColumn);
        entry.values.reserve(layout.names.size());
        for (qsizetype column = 0; column < width; ++column) {
            if (column != layout.addressColumn)
                entry.values.append(row.value(column));
        }
        table.entries.append(std::move(entry));
    }
    return table;
}

std::optional<RecipientTable> ParsePastedTable(const QString &text)
{
    RecipientTable table = ParseRecipientText(text);
    if (table.layout.names.isEmpty() || table.entries.isEmpty())
        return std::nullopt;
    for (const RecipientEntry &entry : std::as_const(table.entries)) {
        if (!entry.address.contains(kAt) || std::any_of(entry.address.cbegin(), entry.address.cend(), isBlank))
            return std::nullopt;
        for (const QString &value : entry.values) {
            if (value.contains(kAt))
                return std::nullopt;
        }
    }
    return table;
}

QByteArray ComposeRecipientTable(const RecipientTable &table)
{
    const FieldLayout &layout = table.layout;
    if (layout.names.isEmpty()) {
        QStringList addresses;
        addresses.reserve(table.entries.size());
        for (const RecipientEntry &entry : table.entries)
            addresses.append(entry.address);
        return ComposeRecipientFile(addresses);
    }
    const QChar separator = layout.separator.isNull() ? QLatin1Char(';') : layout.separator;
    const qsizetype addressColumn = qBound(qsizetype(0), layout.addressColumn, layout.names.size());
    QString text;
    QStringList cells = layout.names;
    cells.insert(addressColumn, layout.addressName);
    appendRow(text, cells, separator);
    for (const RecipientEntry &entry : table.entries) {
        cells = entry.values.mid(0, layout.names.size());
        while (cells.size() < layout.names.size())
            cells.append(QString());
        cells.insert(addressColumn, entry.address);
        appendRow(text, cells, separator);
    }
    return platform::encodeTextFile(text);
}

} // namespace recipients
