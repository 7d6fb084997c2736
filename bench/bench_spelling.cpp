// The spell checker's dictionary and word check against hunspell on the same German text in
// the same run:
//   - loading the dictionary seeded from the system word list (target under 0.4 s),
//   - IsCorrectWord over a 5 MB German text from Debian's manpages-de beside
//     `hunspell -d de_DE -l` on the same file (words per second and ratio, target >= 10x),
//   - for 100 misspellings of common words of that text, how often the intended word is among
//     the first five suggestions, ours beside hunspell's.
//
//   bench_spelling [megabytes of text, default 5]
#include "ManPageText.h"
#include "TestEnvironment.h"
#include "spelling/SpellWords.h"
#include "spelling/modSpellCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void require(bool present, const char *what, const char *package)
{
    if (!present)
        qFatal("%s is missing (Debian package %s)", what, package);
}

QByteArray runHunspell(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess hunspell;
    hunspell.start(QStringLiteral("hunspell"), QStringList{QStringLiteral("-d"), QStringLiteral("de_DE"),
                                                           QStringLiteral("-i"), QStringLiteral("utf-8")} +
                                                   arguments);
    if (!hunspell.waitForStarted())
        qFatal("cannot start hunspell");
    hunspell.write(input);
    hunspell.closeWriteChannel();
    if (!hunspell.waitForFinished(-1) || hunspell.exitCode() != 0)
        qFatal("hunspell failed: %s", hunspell.readAllStandardError().constData());
    return hunspell.readAllStandardOutput();
}

// Real German running text: the manual pages of manpages-de, in file order, cut at a line end.
QString germanText(qsizetype bytes)
{
    QDir pages(QStringLiteral("/usr/share/man/de"));
    require(pages.exists(), "/usr/share/man/de", "manpages-de");
    QStringList files;
    for (const QString &section : pages.entryList({QStringLiteral("man*")}, QDir::Dirs, QDir::Name))
        for (const QString &name :
             QDir(pages.filePath(section)).entryList({QStringLiteral("*.gz")}, QDir::Files, QDir::Name))
            files << pages.filePath(section + QLatin1Char('/') + name);
    QByteArray utf8;
    for (const QString &file : files) {
        utf8 += manpage::pageText(file).toUtf8();
        if (utf8.size() >= bytes)
            break;
    }
    if (utf8.size() < bytes)
        qFatal("the manual pages give only %lld bytes of text", qlonglong(utf8.size()));
    utf8.truncate(utf8.indexOf('\n', bytes) + 1);
    return QString::fromUtf8(utf8);
}

// Calls `word` for every word the spell check examines (no leading number, not only a dash).
template <typename F> void forEachWord(const QString &text, F word)
{
    const int length = int(text.size());
    for (int start = 0; start < length;) {
        const int divider = SpellWords::getNextWordDivider(text, start + 1);
        const QStringView candidate = QStringView(text).mid(start, std::min(divider, length) - start);
        if (!candidate.isEmpty() && !SpellWords::HasNoLetterOrDigit(candidate) &&
            !SpellWords::BeginsWithNonZeroNumber(candidate))
            word(candidate);
        start = divider + 1;
    }
}

// Typing errors people make: a letter left out, two swapped, one doubled, a vowel mistyped,
// an umlaut written out.
QString misspell(const QString &word, int kind)
{
    QString wrong = word;
    const int middle = int(word.size()) / 2;
    switch (kind % 5) {
    case 0:
        return wrong.remove(middle, 1);
    case 1:
        std::swap(wrong[middle - 1], wrong[middle]);
        return wrong;
    case 2:
        return wrong.insert(middle, word.at(middle));
    case 3: {
        static const QString vowels = QStringLiteral("aeiou");
        for (int i = middle; i < wrong.size(); ++i) {
            const qsizetype v = vowels.indexOf(wrong.at(i));
            if (v >= 0) {
                wrong[i] = vowels.at((v + 1) % vowels.size());
                return wrong;
            }
        }
        return wrong.remove(middle, 1);
    }
    default:
        wrong.replace(QStringLiteral("ä"), QStringLiteral("ae")).replace(QStringLiteral("ö"), QStringLiteral("oe"));
        wrong.replace(QStringLiteral("ü"), QStringLiteral("ue")).replace(QStringLiteral("ß"), QStringLiteral("ss"));
        return wrong == word ? misspell(word, 0) : wrong;
    }
}

struct Misspelling {
    QString intended;
    QString wrong;
};

QList<Misspelling> misspellingsOf(const QString &text)
{
    QHash<QString, int> counts;
    forEachWord(text, [&](QStringView word) {
        if (word.size() >= 5 && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }))
            ++counts[word.toString()];
    });
    QList<QPair<int, QString>> common;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        common.append({-it.value(), it.key()});
    std::sort(common.begin(), common.end());
    // Intended words that both checkers know; misspellings that both reject.
    QStringList candidates;
    QList<Misspelling> all;
    for (int i = 0; i < common.size() && all.size() < 400; ++i) {
        const QString &word = common.at(i).second;
        if (!modSpellCheck::IsCorrectWord(word) || word.toUpper() == word)
            continue;
        const QString wrong = misspell(word, int(all.size()));
        if (modSpellCheck::IsCorrectWord(wrong) || counts.contains(wrong))
            continue;
        all.append({word, wrong});
        candidates << word << wrong;
    }
    const QList<QByteArray> rejected =
        runHunspell({QStringLiteral("-l")}, candidates.join(QLatin1Char('\n')).toUtf8()).split('\n');
    QList<Misspelling> chosen;
    for (const Misspelling &m : all) {
        if (chosen.size() == 100)
            break;
        if (rejected.contains(m.wrong.toUtf8()) && !rejected.contains(m.intended.toUtf8()))
            chosen.append(m);
    }
    if (chosen.size() < 100)
        qFatal("only %lld misspellings found", qlonglong(chosen.size()));
    return chosen;
}

// hunspell -a: one line per word, "& wrong n offset: s1, s2, ..." or "# wrong offset".
QList<QStringList> hunspellSuggestions(const QList<Misspelling> &words)
{
    QByteArray input;
    for (const Misspelling &m : words)
        input += "^" + m.wrong.toUtf8() + "\n"; // "^": the line is text, never a command
    QList<QStringList> result;
    for (const QByteArray &line : runHunspell({QStringLiteral("-a")}, input).split('\n')) {
        if (line.startsWith('&')) {
            result.append(QString::fromUtf8(line.mid(line.indexOf(':') + 2)).split(QStringLiteral(", ")));
        } else if (line.startsWith('#') || line.startsWith('*') || line.startsWith('+') || line.startsWith('-')) {
            result.append(QStringList());
        }
    }
    if (result.size() != words.size())
        qFatal("hunspell -a answered %lld of %lld words", qlonglong(result.size()), qlonglong(words.size()));
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    require(QFile::exists(modSpellCheck::kSystemWordList), "/usr/share/dict/ngerman", "wngerman");
    require(!QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty(), "hunspell", "hunspell");
    require(QFile::exists(QStringLiteral("/usr/share/hunspell/de_DE.dic")), "de_DE.dic", "hunspell-de-de");

    const QString dictionary = modSpellCheck::DefaultDictionaryPath();
    const double seed = bestOf(1, [&] {
        if (!modSpellCheck::SeedDictionary(dictionary))
            qFatal("cannot seed %s", qPrintable(dictionary));
    });
    const double load = bestOf(5, [&] { modSpellCheck::LoadDictionaryFile(dictionary); });
    std::printf("Dictionary: seeded from the system word list once in %.3f s; %d codes\n", seed,
                modSpellCheck::Tree().Count());
    std::printf("  load woerterbuch.txt (%lld bytes)      %8.3f s   target < 0.400 s  %s\n",
                qlonglong(QFile(dictionary).size()), load, load < 0.4 ? "met" : "MISSED");

    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    const QString text = germanText(megabytes * 1000 * 1000);
    {
        QFile file(textFile);
        const QByteArray utf8 = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size())
            qFatal("cannot write %s", qPrintable(textFile));
    }
    int words = 0, unknown = 0;
    const double ours = bestOf(3, [&] {
        QFile file(textFile);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(textFile));
        const QString read = QString::fromUtf8(file.readAll());
        words = unknown = 0;
        forEachWord(read, [&](QStringView word) {
            ++words;
            unknown += modSpellCheck::IsCorrectWord(word.toString()) ? 0 : 1;
        });
    });
    int hunspellUnknown = 0;
    const double peer = bestOf(1, [&] {
        hunspellUnknown = int(runHunspell({QStringLiteral("-l"), textFile}).count('\n'));
    });
    std::printf("\nIsCorrectWord over %.2f MB of German text (manpages-de), %d words\n", QFile(textFile).size() / 1e6,
                words);
    std::printf("  ours                      %8.3f s  %10.0f words/s  %d unknown\n", ours, words / ours, unknown);
    std::printf("  hunspell -d de_DE -l      %8.3f s  %10.0f words/s  %d unknown\n", peer, words / peer,
                hunspellUnknown);
    std::printf("  ratio (hunspell time / ours) %6.1fx   target >= 10x  %s\n", peer / ours,
                peer / ours >= 10 ? "met" : "MISSED");

    const QList<Misspelling> misspellings = misspellingsOf(text);
    const QList<QStringList> theirs = hunspellSuggestions(misspellings);
    int oursTop5 = 0, oursSelected = 0, oursListed = 0, theirsTop5 = 0;
    qsizetype listLength = 0;
    for (qsizetype i = 0; i < misspellings.size(); ++i) {
        const Misspelling &m = misspellings.at(i);
        const modSpellCheck::Suggestions s = modSpellCheck::ListAlternates(m.wrong);
        const QStringList items = s.enabled ? s.items : QStringList();
        listLength += items.size();
        oursTop5 += items.mid(0, 5).contains(m.intended) ? 1 : 0;
        oursListed += items.contains(m.intended) ? 1 : 0;
        oursSelected += s.changeTo == m.intended ? 1 : 0;
        theirsTop5 += theirs.at(i).mid(0, 5).contains(m.intended) ? 1 : 0;
    }
    std::printf("\nSuggestions for %lld misspellings of common words of the text (e.g. %s -> %s, %s -> %s)\n",
                qlonglong(misspellings.size()), qPrintable(misspellings.at(0).wrong),
                qPrintable(misspellings.at(0).intended), qPrintable(misspellings.at(1).wrong),
                qPrintable(misspellings.at(1).intended));
    std::printf("  intended word among the first five: ours %d/100, hunspell %d/100\n", oursTop5, theirsTop5);
    std::printf("  ours: pre-selected in \"Ändern in:\" %d/100, anywhere in the list %d/100, %.0f entries per list\n",
                oursSelected, oursListed, double(listLength) / misspellings.size());
    return 0;
}
