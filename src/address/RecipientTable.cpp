#include "address/RecipientTable.h"

#include "platform/CodePage.h"

#include <QStringDecoder>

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
    qsizetype line = 0;
    forEachLine(text, [&](QStringView content) {
        ++line;
        const QStringView entry = trimmedOfBlanks(content);
        if (!entry.isEmpty())
            table.entries.append({entry.toString(), {}, line});
        return true;
    });
    return table;
}

// The separator of the first line that holds ";" or a tab between its cells; the one it
// holds more often wins, ";" on a tie. Tabs around a bare address do not count: exports
// of one column write them. A quoted cell may run over line ends.
QChar detectSeparator(QStringView text)
{
    QChar separator;
    bool quoted = false;
    forEachLine(text, [&](QStringView line) {
        int semicolons = 0;
        int tabs = 0;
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

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Tab separates or pads cells, and line ends end rows or stay in quoted cells.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control && c != QLatin1Char('\t') && !isLineEnd(c);
}

// The position after the line end at `at`; CR LF counts as one.
qsizetype afterLineEnd(QStringView text, qsizetype at)
{
    return text[at] == QLatin1Char('\r') && at + 1 < text.size() && text[at + 1] == QLatin1Char('\n') ? at + 2 : at + 1;
}

QString problemIn(qsizetype line, const QString &cause)
{
    return QStringLiteral("Zeile %1: %2").arg(line).arg(cause);
}

const QString kControlCause = QStringLiteral("Ein Feld enthält ein Steuerzeichen (Code %1).");

struct Row {
    // Where the row starts in the file, counted from 1.
    qsizetype line = 0;
    QStringList cells;
};

// The rows of a table the RFC 4180 way, in one pass: a cell in double quotes may hold the
// separator and line ends (kept as "\n"), and two quotes in it stand for one; anything
// between the closing quote and the separator stays with the cell. Unquoted cells lose
// their padding, and a quote inside them is a plain character. Empty when the text cannot
// be a table: `problem` then names the line and the cause.
std::optional<QList<Row>> readRows(QStringView text, QChar separator, QString *problem)
{
    QList<Row> rows;
    qsizetype at = 0;
    qsizetype line = 1;
    const auto toCellEnd = [&] {
        while (at < text.size() && text[at] != separator && !isLineEnd(text[at])) {
            if (isControl(text[at])) {
                *problem = problemIn(line, kControlCause.arg(text[at].unicode()));
                return false;
            }
            ++at;
        }
        return true;
    };
    while (at < text.size()) {
        Row row{line, {}};
        for (;;) {
            const qsizetype start = at;
            while (at < text.size() && text[at] != separator && text[at] != kQuote && !isLineEnd(text[at]))
                ++at;
            QString cell;
            if (at < text.size() && text[at] == kQuote &&
                trimmedCell(text.sliced(start, at - start), separator).isEmpty()) {
                const qsizetype opened = line;
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        *problem = problemIn(
                            opened, QStringLiteral("Ein Anführungszeichen wird bis zum Dateiende nicht geschlossen."));
                        return std::nullopt;
                    }
                    const QChar c = text[at];
                    if (c == kQuote && at + 1 < text.size() && text[at + 1] == kQuote) {
                        cell += kQuote;
                        at += 2;
                    } else if (c == kQuote) {
                        ++at;
                        break;
                    } else if (isLineEnd(c)) {
                        cell += QLatin1Char('\n');
                        at = afterLineEnd(text, at);
                        ++line;
                    } else if (isControl(c)) {
                        *problem = problemIn(line, kControlCause.arg(c.unicode()));
                        return std::nullopt;
                    } else {
                        cell += c;
                        ++at;
                    }
                }
                const qsizetype rest = at;
                if (!toCellEnd())
                    return std::nullopt;
                cell += trimmedCell(text.sliced(rest, at - rest), separator);
            } else {
                at = start;
                if (!toCellEnd())
                    return std::nullopt;
                cell = trimmedCell(text.sliced(start, at - start), separator).toString();
            }
            row.cells.append(std::move(cell));
            if (at < text.size() && text[at] == separator) {
                ++at;
                continue;
            }
            break;
        }
        if (at < text.size()) {
            at = afterLineEnd(text, at);
            ++line;
        }
        rows.append(std::move(row));
    }
    return rows;
}

// The cells that hold something: empty cells at the end of a row carry nothing.
qsizetype filledWidth(const QStringList &cells)
{
    qsizetype width = cells.size();
    while (width > 0 && cells[width - 1].isEmpty())
        --width;
    return width;
}

bool isAddressHeading(const QString &name)
{
    for (const char *heading : {"E-Mail", "Email", "Mail", "Adresse"}) {
        if (name.compare(QLatin1String(heading), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qsizetype addressColumnOf(const QStringList &header, const QStringList &firstRow)
{
    for (qsizetype column = 0; column < header.size(); ++column) {
        if (isAddressHeading(header[column]))
            return column;
    }
    for (qsizetype column = 0; column < firstRow.size(); ++column) {
        if (firstRow[column].contains(kAt))
            return column;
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

QString decodeListFile(QByteArrayView bytes)
{
    // The "Unicode text" export of spreadsheets.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.sliced(2));
    return platform::decodeTextFile(bytes);
}

QStringList ParseRecipientLines(QByteArrayView bytes)
{
    return bareLines(decodeListFile(bytes));
}

QByteArray ComposeRecipientFile(const QStringList &entries)
{
    QString text;
    for (const QString &entry : entries)
        text += entry + QLatin1String("\r\n");
    return platform::encodeTextFile(text);
}

RecipientTable ParseRecipientTable(QByteArrayView bytes, QString *problem)
{
    return ParseRecipientText(decodeListFile(bytes), problem);
}

RecipientTable ParseRecipientText(const QString &text, QString *problem)
{
    const QChar separator = detectSeparator(text);
    if (separator.isNull())
        return bareTable(text);

    QString cause;
    std::optional<QList<Row>> read = readRows(text, separator, &cause);
    if (!read) {
        if (problem)
            *problem = cause;
        return {};
    }
    QList<Row> rows;
    for (Row &row : *read) {
        if (filledWidth(row.cells) > 0)
            rows.append(std::move(row));
    }
    // A first line without an address names the columns.
    QStringList header;
    if (!rows.isEmpty() && rows.first().cells.size() > 1 &&
        std::none_of(rows.first().cells.cbegin(), rows.first().cells.cend(),
                     [](const QString &cell) { return cell.contains(kAt); }))
        header = rows.takeFirst().cells;

    qsizetype width = header.size();
    for (const Row &row : rows) {
        if (!header.isEmpty() && filledWidth(row.cells) > header.size()) {
            if (problem)
                *problem = problemIn(row.line, QStringLiteral("Die Zeile hat %1 Felder, die Kopfzeile nur %2.")
                                                   .arg(filledWidth(row.cells))
                                                   .arg(header.size()));
            return {};
        }
        if (header.isEmpty())
            width = qMax(width, row.cells.size());
    }
    // Rows of one cell only, the separator stood in empty rows alone: bare addresses.
    if (width < 2)
        return bareTable(text);
    RecipientTable table;
    FieldLayout &layout = table.layout;
    layout.separator = separator;
    layout.addressColumn = addressColumnOf(header, rows.isEmpty() ? QStringList() : rows.first().cells);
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
    for (const Row &row : std::as_const(rows)) {
        RecipientEntry entry;
        entry.line = row.line;
        entry.address = row.cells.value(layout.addressColumn);
        if (entry.address.contains(QLatin1Char('\n'))) {
            if (problem)
                *problem = problemIn(row.line, QStringLiteral("Die Adresse enthält einen Zeilenumbruch."));
            return {};
        }
        entry.values.reserve(layout.names.size());
        for (qsizetype column = 0; column < width; ++column) {
            if (column != layout.addressColumn)
                entry.values.append(row.cells.value(column));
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
