#include "spelling/modSpellCheck.h"

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "spelling/SpellWords.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

namespace modSpellCheck {
namespace {

constexpr qint64 kBlockSize = 65536;

struct State {
    clsWordTree tree;
    bool notFound = false;
    QStringList addedWords;
    QHash<QString, int> writtenTo; // path -> number of added words already appended there
};

State &state()
{
    static State instance;
    return instance;
}

char digitOf(QChar c)
{
    switch (c.unicode()) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
        return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
        return '2';
    case 'D':
    case 'T':
        return '3';
    case 'L':
        return '4';
    case 'M':
    case 'N':
        return '5';
    case 'R':
        return '6';
    default:
        return 0;
    }
}

void addLine(QByteArrayView line)
{
    const QString word = platform::fromWindows1252(line);
    state().tree.Add(SoundexCode(word), word);
}

[[noreturn]] void fail(int number, const QString &description)
{
    throw SpellingError{number, description};
}

} // namespace

QString SoundexCode(const QString &word)
{
    if (word.isEmpty())
        return QStringLiteral("000 ");
    QString code = QString(word.at(0).toUpper()) + QStringLiteral("000");
    QChar previous = code.at(0);
    int next = 1;
    for (qsizetype i = 1; i < word.size() && next < 4; ++i) {
        const QChar c = word.at(i).toUpper();
        if (c == previous)
            continue;
        if (const char digit = digitOf(c))
            code[next++] = QLatin1Char(digit);
        previous = c;
    }
    return code;
}

void LoadDictionaryFile(const QString &path)
{
    State &s = state();
    s.notFound = false;
    s.tree = clsWordTree();
    QFile file(path);
    if (!file.exists()) {
        s.notFound = true;
        fail(kFileNotFound, QStringLiteral("Datei nicht gefunden"));
    }
    if (!file.open(QIODevice::ReadOnly))
        fail(75, QStringLiteral("Fehler beim Zugriff auf Pfad/Datei"));
    // The rest of the previous block: a line (or a CR without its LF) that runs over the boundary.
    QByteArray pending;
    for (;;) {
        const QByteArray block = file.read(kBlockSize);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                fail(57, QStringLiteral("Fehler beim Lesen der Datei: ") + file.errorString());
            break;
        }
        const QByteArray data = pending.isEmpty() ? block : pending + block;
        qsizetype start = 0;
        for (qsizetype end; (end = data.indexOf("\r\n", start)) >= 0; start = end + 2)
            addLine(QByteArrayView(data).sliced(start, end - start));
        pending = data.mid(start);
    }
    if (!pending.isEmpty())
        addLine(pending);
}

void AppendUserWords(const QString &path)
{
    State &s = state();
    if (s.notFound)
        return;
    int &written = s.writtenTo[path];
    if (written >= s.addedWords.size())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    for (; written < s.addedWords.size(); ++written) {
        const QByteArray line = platform::toWindows1252(s.addedWords.at(written)) + "\r\n";
        if (file.write(line) != line.size() || !file.flush())
            return;
    }
}

clsWordTree &Tree()
{
    return state().tree;
}

bool NotFound()
{
    return state().notFound;
}

void AddUserWord(const QString &word)
{
    state().addedWords.append(word);
}

const QStringList &AddedWords()
{
    return state().addedWords;
}

void ResetAddedWords()
{
    state().addedWords.clear();
    state().writtenTo.clear();
}

QString DefaultDictionaryPath()
{
    return platform::ProgramFolder() + QStringLiteral("/woerterbuch.txt");
}

bool SeedDictionary(const QString &target, const QString &source)
{
    if (QFile::exists(target))
        return false;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QStringList words = QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QByteArray bytes;
    bytes.reserve(input.size() + words.size());
    for (const QString &word : words) {
        if (platform::isWindows1252(word))
            bytes += platform::toWindows1252(word) + "\r\n";
    }
    QSaveFile output(target);
    return output.open(QIODevice::WriteOnly) && output.write(bytes) == bytes.size() && output.commit();
}

bool IsCorrectWord(const QString &sWord)
{
    const QString word = SpellWords::trimBlanks(sWord);
    if (word.isEmpty())
        return false;
    if (SpellWords::IsNumber(word))
        return true;
    const WordList *list = state().tree.GetCodeNode(SoundexCode(word));
    return list && list->accepts(word);
}

Suggestions ListAlternates(const QString &sWord)
{
    Suggestions result;
    const QString word = SpellWords::trimBlanks(sWord).toLower();
    if (state().notFound) {
        result.items = {kDictionaryNotFound};
        result.enabled = false;
        // "Ändern in:" must not keep the previous word's replacement.
        result.changeTo = sWord;
        return result;
    }
    const WordList *list = state().tree.GetCodeNode(SoundexCode(word));
    if (!list) {
        result.items = {kNoSuggestions};
        result.enabled = false;
        result.changeTo = sWord;
        return result;
    }
    const QStringList &words = list->words();
    qsizetype bestLength = 0;
    result.selected = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &entry = words.at(i);
        if (entry.compare(word, Qt::CaseInsensitive) == 0) {
            result.items = {entry};
            result.selected = 0;
            result.changeTo = entry;
            return result;
        }
        qsizetype common = 0;
        while (common < entry.size() && common < word.size() && entry.at(common) == word.at(common))
            ++common;
        if (common > bestLength) {
            bestLength = common;
            result.selected = int(i);
        }
    }
    result.items = words;
    result.changeTo = words.value(result.selected);
    return result;
}

} // namespace modSpellCheck
