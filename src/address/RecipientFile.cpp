#include "address/RecipientFile.h"

#include "address/modEMailValidator.h"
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

void AppendCheckedEntries(QListWidget *list, const RecipientTable &table)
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
    for (const RecipientEntry &entry : table.entries) {
        const QString address = trimmedOfBlanks(entry.address).toString();
        if (modEMailValidator::GetEMailAddressError(address).isEmpty()) {
            texts.append(address);
        } else {
            // The list shows everything up to the faulty entry while its box is open.
            flush();
            modEMailValidator::ValidateEMailAddress(address);
            texts.append(kInvalidMark + address);
        }
        if (samePlaces || entry.values.isEmpty()) {
            values.append(entry.values);
            continue;
        }
        QStringList placed(layout.names.size());
        for (qsizetype i = 0; i < entry.values.size() && i < places.size(); ++i)
            placed[places[i]] = entry.values[i];
        values.append(placed);
    }
    flush();
}

bool ReadRecipientFile(QListWidget *list, const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    QString cause;
    const RecipientTable table = ParseRecipientTable(bytes, &cause);
    if (!cause.isEmpty()) {
        if (problem)
            *problem = cause;
        return false;
    }
    AppendCheckedEntries(list, table);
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
