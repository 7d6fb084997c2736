#include "address/RecipientFile.h"

#include "address/modEMailValidator.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QListWidget>
#include <QSaveFile>

namespace recipients {
namespace {

// Blanks and tabs: tab-separated exports put tabs around the address.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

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

} // namespace

QStringList ParseRecipientLines(QByteArrayView bytes)
{
    const QString text = platform::decodeTextFile(bytes);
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
    QString text;
    for (const QString &entry : entries)
        text += entry + QLatin1String("\r\n");
    return platform::encodeTextFile(text);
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
