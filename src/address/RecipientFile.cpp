#include "address/RecipientFile.h"

#include "address/AddressRule.h"
#include "ui/modListbox.h"

#include <QFile>
#include <QHash>
#include <QListWidget>
#include <QSaveFile>
#include <QSet>

namespace recipients {
namespace {

const char *const kLayoutProperty = "recipientFieldLayout";

// The list's layout once the incoming one joins it.
FieldLayout joinedLayout(const QListWidget *list, const FieldLayout &incoming)
{
    if (list->count() == 0)
        return incoming;
    FieldLayout layout = fieldLayout(list);
    if (layout.names.isEmpty())
        return incoming.names.isEmpty() ? layout : incoming;
    QSet<QString> known(layout.names.cbegin(), layout.names.cend());
    for (const QString &name : incoming.names) {
        if (!known.contains(name)) {
            known.insert(name);
            layout.names.append(name);
        }
    }
    return layout;
}

// Where each incoming field goes among the layout's names; a table has tens of thousands
// of columns at times, so the names are looked up by hash.
QList<qsizetype> placesOf(const QStringList &incoming, const QStringList &names)
{
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(names.size());
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        placeOf.insert(names[i], i);
    QList<qsizetype> places;
    places.reserve(incoming.size());
    for (const QString &name : incoming)
        places.append(placeOf.value(name, -1));
    return places;
}

} // namespace

FieldLayout fieldLayout(const QListWidget *list)
{
    return list->property(kLayoutProperty).value<FieldLayout>();
}

void setFieldLayout(QListWidget *list, const FieldLayout &layout)
{
    list->setProperty(kLayoutProperty, QVariant::fromValue(layout));
}

QList<QStringList> fieldValues(const QListWidget *list)
{
    const qsizetype count = fieldLayout(list).names.size();
    QList<QStringList> values;
    if (count == 0)
        return values;
    values.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        QStringList entry = list->item(row)->data(FieldValuesRole).toStringList();
        entry.resize(count);
        values.append(std::move(entry));
    }
    return values;
}

RecipientTable tableOf(const QListWidget *list)
{
    RecipientTable table;
    table.layout = fieldLayout(list);
    table.entries.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        table.entries.append({item->text(), item->data(FieldValuesRole).toStringList()});
    }
    return table;
}

void clearList(QListWidget *list)
{
    list->clear();
    setFieldLayout(list, FieldLayout());
}

namespace {

// Why each entry's address cannot be sent to; empty for those that can.
QStringList refusalsOf(const RecipientTable &table)
{
    QStringList refusals;
    refusals.reserve(table.entries.size());
    for (const RecipientEntry &entry : table.entries)
        refusals.append(AddressRule::RefusalOf(trimmedOfBlanks(entry.address).toString()));
    return refusals;
}

// Appends the entries, marking each refused address and handing it to `refused` once the
// entries before it are in the list.
template <typename OnRefused>
void appendEntries(QListWidget *list, const RecipientTable &table, const QStringList &refusals, OnRefused refused)
{
    const FieldLayout layout = joinedLayout(list, table.layout);
    setFieldLayout(list, layout);
    const QList<qsizetype> places = placesOf(table.layout.names, layout.names);
    const bool samePlaces = table.layout.names == layout.names.mid(0, table.layout.names.size());

    QStringList texts;
    QList<QStringList> values;
    const auto flush = [&] {
        modListbox::AppendItems(list, texts, values);
        texts.clear();
        values.clear();
    };
    for (qsizetype i = 0; i < table.entries.size(); ++i) {
        const RecipientEntry &entry = table.entries[i];
        const QString address = trimmedOfBlanks(entry.address).toString();
        const QString &refusal = refusals[i];
        if (refusal.isEmpty()) {
            texts.append(address);
        } else {
            flush();
            refused(RefusedEntry{entry.line, address, refusal});
            texts.append(kInvalidMark + address);
        }
        if (samePlaces || entry.values.isEmpty()) {
            values.append(entry.values);
            continue;
        }
        QStringList placed(layout.names.size());
        for (qsizetype v = 0; v < entry.values.size() && v < places.size(); ++v)
            placed[places[v]] = entry.values[v];
        values.append(placed);
    }
    flush();
}

// A list file is mostly addresses: binary data, or a text where most entries are refused,
// is some other file chosen by mistake. Empty when the table may be taken.
QString notAListBecause(const QString &text, const QStringList &refusals)
{
    if (text.contains(QChar(0)))
        return QStringLiteral("Die Datei enthält Binärdaten und ist keine Empfängerliste.");
    const qsizetype refused = refusals.size() - refusals.count(QString());
    if (refused * 2 <= refusals.size())
        return {};
    return QStringLiteral("%1 von %2 Einträgen sind keine gültigen E-Mail-Adressen; die Datei ist wohl keine "
                          "Empfängerliste.")
        .arg(refused)
        .arg(refusals.size());
}

} // namespace

QList<RefusedEntry> AppendMarkedEntries(QListWidget *list, const RecipientTable &table)
{
    QList<RefusedEntry> refused;
    appendEntries(list, table, refusalsOf(table), [&refused](RefusedEntry entry) { refused.append(std::move(entry)); });
    return refused;
}

void AppendCheckedEntries(QListWidget *list, const RecipientTable &table)
{
    // The list shows everything up to the refused entry while its box is open.
    appendEntries(list, table, refusalsOf(table),
                  [](const RefusedEntry &entry) { AddressRule::ConfirmSendable(entry.address); });
}

bool ReadRecipientFile(QListWidget *list, const QString &path, QString *problem, QList<RefusedEntry> *refused)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    const QString text = decodeListFile(bytes);
    QString cause;
    const RecipientTable table = ParseRecipientText(text, &cause);
    const QStringList refusals = refusalsOf(table);
    if (cause.isEmpty())
        cause = notAListBecause(text, refusals);
    if (!cause.isEmpty()) {
        if (problem)
            *problem = cause;
        return false;
    }
    QList<RefusedEntry> marked;
    appendEntries(list, table, refusals, [&marked](RefusedEntry entry) { marked.append(std::move(entry)); });
    if (refused)
        *refused = std::move(marked);
    return true;
}

bool WriteRecipientFile(const QListWidget *list, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(ComposeRecipientTable(tableOf(list)));
    return file.commit();
}

} // namespace recipients
