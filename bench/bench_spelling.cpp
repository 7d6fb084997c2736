// The spell checker's dictionary and word check against hunspell on the same German text in
// the same run, in paired rounds:
//   - the dictionary seeded from the system word list and hunspell's full forms; its first
//     load in a fresh process (target under 0.4 s) and the peak memory of both sides,
//   - IsCorrectWord over a 5 MB German text from Debian's manpages-de beside
//     `hunspell -d de_DE -l` on the same file: words per second (target >= 10x) and the
//     number of words flagged (target at most 1.2 times hunspell's),
//   - for 100 real misspellings (tests/spelling/misspellings.tsv), how often the intended
//     word is among the first five suggestions (target >= 80), ours beside hunspell's.
//
//   bench_spelling [megabytes of text, default 5]
#include "ManPageText.h"
#include "PairedRatios.h"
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
#include <sys/resource.h>
#include <time.h>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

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

struct Misspelling {
    QString wrong;
    QString intended;
};

// The fixture of real misspellings beside the spelling tests (its header names the source).
QList<Misspelling> realMisspellings()
{
    QFile file(QStringLiteral(BREVANTO_MISSPELLINGS));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", BREVANTO_MISSPELLINGS);
    QList<Misspelling> result;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!line.startsWith(QLatin1Char('#')) && fields.size() == 2)
            result.append({fields.at(0), fields.at(1)});
    }
    if (result.size() != 100)
        qFatal("%s holds %lld misspellings, not 100", BREVANTO_MISSPELLINGS, qlonglong(result.size()));
    return result;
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

// The first load in a fresh process, as the editor's first check does it: this program run
// again with --load, beside hunspell started to answer one word. Our load's wall and processor
// time, hunspell's time to its answer, and each side's peak memory (ours after checking the
// whole text as well).
struct FreshLoad {
    double ourLoad = 0, ourLoadCpu = 0, hunspellWall = 0;
    long ourPeakKb = 0, hunspellPeakKb = 0;
};

long peakKbOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read the status of process %lld", qlonglong(pid));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    qFatal("no VmHWM for process %lld", qlonglong(pid));
}

FreshLoad freshLoad(const QString &dictionary, const QString &textFile)
{
    FreshLoad result;
    QProcess ours;
    ours.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), dictionary, textFile});
    if (!ours.waitForFinished(120000) || ours.exitCode() != 0)
        qFatal("the load process failed: %s", ours.readAllStandardError().constData());
    const QList<QByteArray> figures = ours.readAllStandardOutput().trimmed().split(' ');
    result.ourLoad = figures.value(0).toDouble();
    result.ourPeakKb = figures.value(1).toLong();
    result.ourLoadCpu = figures.value(3).toDouble();

    QElapsedTimer timer;
    timer.start();
    QProcess hunspell;
    hunspell.start(QStringLiteral("hunspell"), {QStringLiteral("-d"), QStringLiteral("de_DE"), QStringLiteral("-a")});
    if (!hunspell.waitForStarted())
        qFatal("cannot start hunspell");
    hunspell.write("^Haus\n");
    QByteArray reply;
    while (reply.count('\n') < 3 && hunspell.waitForReadyRead(60000))
        reply += hunspell.readAllStandardOutput();
    result.hunspellWall = timer.nsecsElapsed() / 1e9;
    result.hunspellPeakKb = peakKbOf(hunspell.processId());
    hunspell.closeWriteChannel();
    hunspell.waitForFinished();
    return result;
}

// Processor time of this process: on a shared machine the wall time also holds the waits for
// a processor.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// The --load side: the dictionary, then every word of the text, as one editor would.
int loadOnly(const QString &dictionary, const QString &textFile)
{
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds();
    timer.start();
    modSpellCheck::LoadDictionaryFile(dictionary);
    const double load = timer.nsecsElapsed() / 1e9;
    const double loadCpu = cpuSeconds() - cpuBefore;
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(textFile));
    const QString text = QString::fromUtf8(file.readAll());
    int unknown = 0;
    forEachWord(text, [&](QStringView word) { unknown += modSpellCheck::IsCorrectWord(word.toString()) ? 0 : 1; });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %ld %d %.4f\n", load, usage.ru_maxrss, unknown, loadCpu);
    return 0;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("unknown");
}

int countUnknown(const QString &textFile)
{
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(textFile));
    const QString text = QString::fromUtf8(file.readAll());
    int unknown = 0;
    forEachWord(text, [&](QStringView word) { unknown += modSpellCheck::IsCorrectWord(word.toString()) ? 0 : 1; });
    return unknown;
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--load")
        return loadOnly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    const int rounds = 5;
    require(QFile::exists(modSpellCheck::kSystemWordList), "/usr/share/dict/ngerman", "wngerman");
    require(!QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty(), "hunspell", "hunspell");
    require(QFile::exists(QStringLiteral("/usr/share/hunspell/de_DE.dic")), "de_DE.dic", "hunspell-de-de");
    require(!QStandardPaths::findExecutable(QStringLiteral("unmunch")).isEmpty(), "unmunch", "hunspell-tools");

    const QString dictionary = modSpellCheck::DefaultDictionaryPath();
    const double seed = seconds([&] {
        if (!modSpellCheck::SeedDictionary(dictionary))
            qFatal("cannot seed %s", qPrintable(dictionary));
    });
    std::printf("Dictionary: seeded from ngerman and hunspell's full forms once in %.2f s, %lld bytes\n", seed,
                qlonglong(QFile(dictionary).size()));

    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    const QString text = germanText(megabytes * 1000 * 1000);
    {
        QFile file(textFile);
        const QByteArray utf8 = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size())
            qFatal("cannot write %s", qPrintable(textFile));
    }
    int words = 0;
    forEachWord(text, [&](QStringView) { ++words; });

    // Paired rounds, the two sides alternating which goes first.
    bench::PairedRatios loadRatios, speedRatios;
    QList<double> ourLoads, ourLoadCpus;
    FreshLoad last;
    double ourSeconds = 0, hunspellSeconds = 0;
    int unknown = 0, hunspellUnknown = 0;
    modSpellCheck::LoadDictionaryFile(dictionary);
    for (int round = 0; round < rounds; ++round) {
        last = freshLoad(dictionary, textFile);
        loadRatios.add(last.ourLoad / last.hunspellWall);
        ourLoads.append(last.ourLoad);
        ourLoadCpus.append(last.ourLoadCpu);
        const auto ours = [&] { ourSeconds = seconds([&] { unknown = countUnknown(textFile); }); };
        const auto theirs = [&] {
            hunspellSeconds = seconds(
                [&] { hunspellUnknown = int(runHunspell({QStringLiteral("-l"), textFile}).count('\n')); });
        };
        if (round % 2) {
            theirs();
            ours();
        } else {
            ours();
            theirs();
        }
        speedRatios.add(hunspellSeconds / ourSeconds);
    }
    const double load = bench::median(ourLoads);
    std::printf("\nFirst load in a fresh process (%d rounds)\n", rounds);
    std::printf("  ours: LoadDictionaryFile median %.3f s (%.3f to %.3f)   target < 0.400 s  %s\n", load,
                *std::min_element(ourLoads.cbegin(), ourLoads.cend()),
                *std::max_element(ourLoads.cbegin(), ourLoads.cend()), load < 0.4 ? "met" : "MISSED");
    std::printf("        of which processor time: median %.3f s (machine load average now %s)\n",
                bench::median(ourLoadCpus), loadAverage().constData());
    std::printf("  ours LoadDictionaryFile / hunspell -a from its start to its first answer: ");
    loadRatios.print("ratio");
    std::printf("\n  peak memory: ours %.0f MB (dictionary loaded and the whole text checked), hunspell %.0f MB\n",
                last.ourPeakKb / 1024.0, last.hunspellPeakKb / 1024.0);

    std::printf("\nIsCorrectWord over %.2f MB of German text (manpages-de), %d words\n",
                QFile(textFile).size() / 1e6, words);
    std::printf("  ours                      %8.3f s  %10.0f words/s\n", ourSeconds, words / ourSeconds);
    std::printf("  hunspell -d de_DE -l      %8.3f s  %10.0f words/s\n", hunspellSeconds, words / hunspellSeconds);
    std::printf("  hunspell time / ours: ");
    speedRatios.print("ratio");
    std::printf("   target >= 10x  %s\n", speedRatios.median() >= 10 ? "met" : "MISSED");
    const double flaggedRatio = double(unknown) / hunspellUnknown;
    std::printf("  words flagged: ours %d, hunspell %d, ratio %.2f   target <= 1.2  %s\n", unknown, hunspellUnknown,
                flaggedRatio, flaggedRatio <= 1.2 ? "met" : "MISSED");

    const QList<Misspelling> misspellings = realMisspellings();
    const QList<QStringList> theirs = hunspellSuggestions(misspellings);
    int oursTop5 = 0, oursFirst = 0, oursAccepted = 0, theirsTop5 = 0, theirsFirst = 0;
    qsizetype listLength = 0;
    QStringList missed, accepted;
    for (qsizetype i = 0; i < misspellings.size(); ++i) {
        const Misspelling &m = misspellings.at(i);
        const modSpellCheck::Suggestions s = modSpellCheck::ListAlternates(m.wrong);
        const bool flagged = !modSpellCheck::IsCorrectWord(m.wrong);
        oursAccepted += flagged ? 0 : 1;
        if (!flagged)
            accepted << m.wrong;
        const QStringList items = flagged && s.enabled ? s.items : QStringList();
        listLength += items.size();
        const bool top5 = items.mid(0, 5).contains(m.intended);
        oursTop5 += top5 ? 1 : 0;
        oursFirst += items.value(0) == m.intended ? 1 : 0;
        if (!top5)
            missed << m.wrong + QStringLiteral("->") + m.intended;
        theirsTop5 += theirs.at(i).mid(0, 5).contains(m.intended) ? 1 : 0;
        theirsFirst += theirs.at(i).value(0) == m.intended ? 1 : 0;
    }
    std::printf("\n100 real misspellings (%s)\n", BREVANTO_MISSPELLINGS);
    std::printf("  intended word among the first five: ours %d/100, hunspell %d/100   target >= 80  %s\n", oursTop5,
                theirsTop5, oursTop5 >= 80 ? "met" : "MISSED");
    std::printf("  intended word first: ours %d/100, hunspell %d/100; ours accepts %d misspellings as words; "
                "%.1f entries per list\n",
                oursFirst, theirsFirst, oursAccepted, double(listLength) / misspellings.size());
    std::printf("  ours missed: %s\n", qPrintable(missed.join(QStringLiteral(", "))));
    std::printf("  ours accepts: %s\n", qPrintable(accepted.join(QStringLiteral(", "))));
    return 0;
}
