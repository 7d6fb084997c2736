#include "spelling/modSpellCheck.h"

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "spelling/SpellCompounds.h"
#include "spelling/SpellSuggestions.h"
#include "spelling/SpellWords.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <array>

namespace modSpellCheck {
namespace {

constexpr qint64 kBlockSize = 65536;

struct State {
    clsWordTree tree;
    bool notFound = false;
    QStringList addedWords;
    QHash<QString, int> writtenTo; // path -> number of added words already appended there
    bool compoundWords = true;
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

// The four characters of the code, kept off the heap: the load computes one per word.
std::array<QChar, 4> soundex(QStringView word)
{
    std::array<QChar, 4> code{word.isEmpty() ? QChar(u'0') : word.at(0).toUpper(), u'0', u'0',
                              word.isEmpty() ? QChar(u' ') : QChar(u'0')};
    QChar previous = code[0];
    std::size_t next = 1;
    for (qsizetype i = 1; i < word.size() && next < code.size(); ++i) {
        const QChar c = word.at(i).toUpper();
        if (c == previous)
            continue;
        if (const char digit = digitOf(c))
            code[next++] = QLatin1Char(digit);
        previous = c;
    }
    return code;
}

void addLine(QStringView word)
{
    const std::array<QChar, 4> code = soundex(word);
    state().tree.Add(QStringView(code.data(), code.size()), word);
}

[[noreturn]] void fail(int number, const QString &description)
{
    throw SpellingError{number, description};
}

} // namespace

QString SoundexCode(const QString &word)
{
    const std::array<QChar, 4> code = soundex(word);
    return QString(code.data(), code.size());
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
        // One character per byte: the text's positions are the bytes' positions.
        const QString text = platform::fromWindows1252(data);
        qsizetype start = 0;
        for (qsizetype end; (end = data.indexOf("\r\n", start)) >= 0; start = end + 2)
            addLine(QStringView(text).sliced(start, end - start));
        pending = data.mid(start);
    }
    if (!pending.isEmpty())
        addLine(platform::fromWindows1252(pending));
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

namespace {

QByteArray fileBytes(const QStringList &words)
{
    QByteArray bytes;
    for (const QString &word : words)
        bytes += platform::toWindows1252(word) + "\r\n";
    return bytes;
}

void writeWhole(const QString &target, const QByteArray &bytes)
{
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit())
        fail(75, QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(target, output.errorString()));
}

} // namespace

bool SeedDictionary(const QString &target, const QString &wordList, const QString &hunspellBase)
{
    if (QFile::exists(target))
        return false;
    const QStringList words = modDictionarySeed::SeedWords({wordList, hunspellBase});
    if (words.isEmpty())
        return false;
    writeWhole(target, fileBytes(words));
    return true;
}

void RebuildDictionary(const QString &target, const QString &wordList, const QString &hunspellBase)
{
    QStringList words = modDictionarySeed::SeedWords({wordList, hunspellBase});
    if (words.isEmpty())
        fail(kFileNotFound, QStringLiteral("Weder %1 noch das deutsche Wörterbuch von hunspell ist vorhanden.").arg(wordList));
    QFile existing(target);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            fail(75, QStringLiteral("%1 kann nicht gelesen werden: %2").arg(target, existing.errorString()));
        const QByteArray bytes = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            fail(57, QStringLiteral("%1 kann nicht gelesen werden: %2").arg(target, existing.errorString()));
        QSet<QString> known(words.cbegin(), words.cend());
        for (const QString &entry : platform::fromWindows1252(bytes).split(QStringLiteral("\r\n"))) {
            if (!entry.isEmpty() && !known.contains(entry)) {
                known.insert(entry);
                words.append(entry);
            }
        }
    }
    writeWhole(target, fileBytes(words));
}

bool CompoundWords()
{
    return state().compoundWords;
}

void SetCompoundWords(bool on)
{
    state().compoundWords = on;
}

namespace {

bool inDictionary(const QString &word)
{
    const std::array<QChar, 4> code = soundex(word);
    const WordList *list = state().tree.GetCodeNode(QStringView(code.data(), code.size()));
    return list && list->accepts(word);
}

bool partInDictionary(QStringView part)
{
    return inDictionary(part.toString());
}

// A part inside a compound stands in small letters: haupt for Haupt.
bool inDictionaryAsPart(QStringView part)
{
    if (partInDictionary(part))
        return true;
    QString capitalised = part.toString();
    capitalised[0] = capitalised.at(0).toUpper();
    return capitalised != part && inDictionary(capitalised);
}

bool isCompound(QStringView word)
{
    return SpellCompounds::IsCompound(word, partInDictionary, inDictionaryAsPart);
}

// A piece between hyphens: a word, a number or a compound.
bool knownPiece(QStringView piece)
{
    return partInDictionary(piece) || SpellWords::IsNumber(piece) || (!piece.contains(u'-') && isCompound(piece));
}

// A piece before a hyphen may end in a linking "s" or "es" (Jahres-Hauptversammlung).
bool knownPieceBeforeHyphen(QStringView piece)
{
    if (knownPiece(piece))
        return true;
    for (QStringView link : {QStringView(u"s"), QStringView(u"es")}) {
        if (piece.size() > link.size() && piece.endsWith(link) && partInDictionary(piece.chopped(link.size())))
            return true;
    }
    return false;
}

// Pieces joined by hyphens, each known (E-Mail-Adresse: E-Mail and Adresse).
bool joinsWithHyphens(QStringView word)
{
    for (qsizetype hyphen = word.indexOf(u'-'); hyphen >= 0; hyphen = word.indexOf(u'-', hyphen + 1)) {
        const QStringView left = word.first(hyphen), right = word.sliced(hyphen + 1);
        if (!left.isEmpty() && !right.isEmpty() && knownPieceBeforeHyphen(left) &&
            (knownPiece(right) || joinsWithHyphens(right)))
            return true;
    }
    return false;
}

} // namespace

bool IsCorrectWord(const QString &sWord)
{
    const QString word = SpellWords::trimBlanks(sWord);
    if (word.isEmpty())
        return false;
    if (SpellWords::IsNumber(word))
        return true;
    if (inDictionary(word))
        return true;
    if (!state().compoundWords)
        return false;
    // "Kurz- und Langform": the first word's second part is left out.
    if (word.size() > 1 && word.endsWith(u'-'))
        return knownPieceBeforeHyphen(QStringView(word).chopped(1));
    return joinsWithHyphens(word) || isCompound(word);
}

namespace {

// The known words one edit (a letter left out, added, changed, two swapped, a German letter
// written out or back) away from the word in small letters, as the dictionary writes them.
QStringList nearWords(const QString &word)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzäöüß");
    QStringList found;
    const auto tryEdit = [&](const QString &edit) {
        if (edit.isEmpty() || edit == word)
            return;
        const WordList *list = state().tree.GetCodeNode(SoundexCode(edit));
        if (list && list->containsExactly(edit))
            found.append(edit);
        QString capitalised = edit;
        capitalised[0] = capitalised.at(0).toUpper();
        const WordList *capitalList = state().tree.GetCodeNode(SoundexCode(capitalised));
        if (capitalised != edit && capitalList && capitalList->containsExactly(capitalised))
            found.append(capitalised);
    };
    // German letters written out, and the other way round: "ss" for "ß", "ae" for "ä".
    static const QList<QPair<QString, QString>> spellings = {
        {QStringLiteral("ss"), QStringLiteral("ß")}, {QStringLiteral("ae"), QStringLiteral("ä")},
        {QStringLiteral("oe"), QStringLiteral("ö")}, {QStringLiteral("ue"), QStringLiteral("ü")}};
    for (const auto &[written, letter] : spellings) {
        for (qsizetype at = word.indexOf(written); at >= 0; at = word.indexOf(written, at + 1))
            tryEdit(QString(word).replace(at, written.size(), letter));
        for (qsizetype at = word.indexOf(letter); at >= 0; at = word.indexOf(letter, at + 1))
            tryEdit(QString(word).replace(at, letter.size(), written));
    }
    for (qsizetype i = 0; i <= word.size(); ++i) {
        if (i < word.size())
            tryEdit(QString(word).remove(i, 1));
        if (i + 1 < word.size()) {
            QString swapped = word;
            std::swap(swapped[i], swapped[i + 1]);
            tryEdit(swapped);
        }
        for (QChar letter : letters) {
            tryEdit(QString(word).insert(i, letter));
            if (i < word.size() && word.at(i) != letter)
                tryEdit(QString(word).replace(i, 1, letter));
        }
    }
    return found;
}

} // namespace

Suggestions ListAlternates(const QString &sWord)
{
    Suggestions result;
    const QString typed = SpellWords::trimBlanks(sWord);
    const QString word = typed.toLower();
    if (state().notFound) {
        result.items = {kDictionaryNotFound};
        result.enabled = false;
        // "Ändern in:" must not keep the previous word's replacement.
        result.changeTo = sWord;
        return result;
    }
    const WordList *list = state().tree.GetCodeNode(SoundexCode(word));
    QStringList candidates = list ? list->words() : QStringList();
    for (const QString &entry : std::as_const(candidates)) {
        if (entry.compare(word, Qt::CaseInsensitive) == 0) {
            result.items = {entry};
            result.selected = 0;
            result.changeTo = entry;
            return result;
        }
    }
    candidates += nearWords(word);
    if (candidates.isEmpty()) {
        result.items = {kNoSuggestions};
        result.enabled = false;
        result.changeTo = sWord;
        return result;
    }
    result.items = SpellSuggestions::Ranked(typed, candidates);
    result.selected = 0;
    result.changeTo = result.items.constFirst();
    return result;
}

} // namespace modSpellCheck
