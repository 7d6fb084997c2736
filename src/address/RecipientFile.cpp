#include "address/RecipientFile.h"

#include "address/modEMailValidator.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QListWidget>
#include <QSaveFile>

namespace recipients {
namespace {

// Only the space counts as a blank here; a tab stays and fails the address check.
QStringView trimmedOfBlanks(QStringView line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line[first] == QLatin1Char(' '))
        ++first;
    while (last > first && line[last - 1] == QLatin1Char(' '))
        --last;
    return line.sliced(first, last - first);
}

} // namespace

QStringList ParseRecipientLines(QByteArrayView bytes)
{
    const QString text = platform::fromWindows1252(bytes);
    QStringList entries;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView entry = trimmedOfBlanks(QStringView(text).sliced(start, end - start));
        if (!entry.isEmpty())
            entries.append(entry.toString());
        if (end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return entries;
}

QByteArray ComposeRecipientFile(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &entry : entries) {
        bytes += platform::toWindows1252(entry);
        bytes += "\r\n";
    }
    return bytes;
}

void AppendCheckedAddresses(QListWidget *list, const QStringList &texts)
{
    QStringList pending;
    for (const QString &text : texts) {
        const QString entry = trimmedOfBlanks(text).toString();
        if (modEMailValidator::GetEMailAddressError(entry).isEmpty()) {
            pending.append(entry);
            continue;
        }
        // The list shows everything up to the faulty entry while its box is open.
        list->addItems(pending);
        pending.clear();
        modEMailValidator::ValidateEMailAddress(entry);
        pending.append(kInvalidMark + entry);
    }
    list->addItems(pending);
}

bool ReadRecipientFile(QListWidget *list, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    AppendCheckedAddresses(list, ParseRecipientLines(bytes));
    return true;
}

bool WriteRecipientFile(const QListWidget *list, const QString &path)
{
    QStringList entries;
    entries.reserve(list->count());
    for (int row = 0; row < list->count(); ++row)
        entries.append(list->item(row)->text());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(ComposeRecipientFile(entries));
    return file.commit();
}

} // namespace recipients
