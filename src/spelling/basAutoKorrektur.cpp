#include "spelling/basAutoKorrektur.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace basAutoKorrektur {
namespace {

QList<Entry> &entries()
{
    static QList<Entry> list;
    return list;
}

QString column(const QString &text, int width, int kept, const QString &marker)
{
    if (text.size() > width)
        return text.left(kept) + marker;
    return text.leftJustified(width);
}

} // namespace

const QList<Entry> &Entries()
{
    return entries();
}

bool AddEntry(const QString &wrong, const QString &right)
{
    if (entries().size() >= kMaxEntries)
        return false;
    entries().append({wrong, right});
    return true;
}

void SetEntry(int index, const QString &wrong, const QString &right)
{
    if (index >= 0 && index < entries().size())
        entries()[index] = {wrong, right};
}

void RemoveEntry(int index)
{
    if (index >= 0 && index < entries().size())
        entries().removeAt(index);
}

void ClearList()
{
    entries().clear();
}

QString ListFilePath()
{
    return platform::ProgramFolder() + QStringLiteral("/wortliste.dat");
}

void LoadList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = file.readAll().split('\n');
    // The break after the last line does not start another one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    entries().clear();
    for (qsizetype i = 0; i + 1 < lines.size() && entries().size() < kMaxEntries; i += 2) {
        const auto text = [&](qsizetype n) {
            QByteArray line = lines.at(n);
            if (line.endsWith('\r'))
                line.chop(1);
            return platform::fromWindows1252(line);
        };
        entries().append({text(i), text(i + 1)});
    }
}

bool SaveList(const QString &path)
{
    QByteArray bytes;
    for (const Entry &entry : entries())
        bytes += platform::toWindows1252(entry.wrong) + "\r\n" + platform::toWindows1252(entry.right) + "\r\n";
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    platform::showMessageBox(QStringLiteral("Die AutoKorrektur-Liste konnte nicht gespeichert werden:\r\n%1\r\n%2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()),
                             platform::kAppTitle, platform::BoxIcon::Error);
    return false;
}

QString ListText()
{
    QString text;
    for (const Entry &entry : entries())
        text += column(entry.wrong, 20, 16, QStringLiteral("... ")) +
                column(entry.right, 25, 21, QStringLiteral("...")) + QStringLiteral("\r\n");
    return text;
}

bool AutoCorrectWord(platform::TextField &field)
{
    const QString text = field.text();
    // Typing over a selection replaces it; the word before it is left alone.
    if (text.isEmpty() || field.selLength() != 0)
        return false;
    const int caret = field.selStart();
    int start = caret;
    while (start > 0 && text.at(start - 1) != u' ' && text.at(start - 1) != u'\n')
        --start;
    const QString word = text.mid(start, caret - start);
    if (word.isEmpty())
        return false;
    for (const Entry &entry : entries()) {
        if (word.compare(entry.wrong, Qt::CaseInsensitive) == 0) {
            field.setSelStart(start);
            field.setSelLength(int(word.size()));
            field.setSelText(entry.right);
            return true;
        }
    }
    return false;
}

bool AutoCorrectOnKey(platform::TextField &field, int qtKey, const QString &typed)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return AutoCorrectWord(field);
    case Qt::Key_Right: {
        const QString text = field.text();
        const int caret = field.selStart();
        return caret < text.size() && text.at(caret) == u' ' && AutoCorrectWord(field);
    }
    default:
        return typed == QStringLiteral(" ") && AutoCorrectWord(field);
    }
}

} // namespace basAutoKorrektur
