#include "spelling/modDictionarySeed.h"

#include "platform/CodePage.h"
#include "spelling/modSpellCheck.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace modDictionarySeed {
namespace {

constexpr int kUnmunchTimeoutMs = 120000;

[[noreturn]] void fail(const QString &description)
{
    throw modSpellCheck::SpellingError{75, description};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("%1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return bytes;
}

// What the affix file says about its words: their encoding, and the flags of stems that are
// no word on their own (parts of compounds only, roots that need an affix, forbidden forms).
struct AffixFacts {
    QStringDecoder::Encoding encoding = QStringDecoder::Latin1;
    QString notAlone;
};

AffixFacts readAffixFacts(const QString &affPath)
{
    AffixFacts facts;
    for (const QByteArray &line : readAll(affPath).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "SET" && fields[1] == "UTF-8")
            facts.encoding = QStringDecoder::Utf8;
        else if (fields[0] == "ONLYINCOMPOUND" || fields[0] == "NEEDAFFIX" || fields[0] == "FORBIDDENWORD")
            facts.notAlone += QString::fromLatin1(fields[1]);
    }
    return facts;
}

// The dictionary without the stems that are no word on their own; unmunch would print them.
QByteArray standaloneStems(const QByteArray &dic, const QString &notAlone)
{
    QList<QByteArray> lines = dic.split('\n');
    QByteArray kept;
    int count = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype slash = line.indexOf('/');
        const QByteArray flags = slash < 0 ? QByteArray() : line.mid(slash + 1);
        if (std::any_of(notAlone.cbegin(), notAlone.cend(), [&](QChar f) { return flags.contains(char(f.unicode())); }))
            continue;
        kept += line + '\n';
        ++count;
    }
    return QByteArray::number(count) + '\n' + kept;
}

// A full form is letters with inner dots or hyphens (unmunch also prints comments, in-compound
// forms with a leading hyphen and remnants of continuation flags).
bool isWordForm(QStringView line)
{
    if (line.isEmpty() || !line.front().isLetter())
        return false;
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isLetter() || c == u'-' || c == u'.'; });
}

QStringList readWordList(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    return QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList HunspellFullForms(const QString &base)
{
    const QString dicPath = base + QStringLiteral(".dic");
    const QString affPath = base + QStringLiteral(".aff");
    const QString unmunch = QStandardPaths::findExecutable(QStringLiteral("unmunch"));
    if (!QFile::exists(dicPath) || !QFile::exists(affPath) || unmunch.isEmpty())
        return {};
    const AffixFacts facts = readAffixFacts(affPath);
    QTemporaryDir work;
    QFile stems(work.filePath(QStringLiteral("stems.dic")));
    const QByteArray kept = standaloneStems(readAll(dicPath), facts.notAlone);
    if (!work.isValid() || !stems.open(QIODevice::WriteOnly) || stems.write(kept) != kept.size() || !stems.flush())
        fail(QStringLiteral("Die Wortformen von hunspell können nicht vorbereitet werden: %1").arg(stems.errorString()));
    stems.close();

    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(unmunch, {stems.fileName(), affPath});
    if (!process.waitForFinished(kUnmunchTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        fail(QStringLiteral("unmunch ist fehlgeschlagen: %1").arg(process.errorString()));
    }
    QStringDecoder decode(facts.encoding);
    const QString output = decode(process.readAllStandardOutput());
    QStringList forms;
    for (QStringView line : QStringView(output).split(u'\n')) {
        if (isWordForm(line))
            forms.append(line.toString());
    }
    if (forms.isEmpty())
        fail(QStringLiteral("unmunch hat keine Wortformen aus %1 geliefert").arg(dicPath));
    return forms;
}

QStringList SeedWords(const Sources &sources)
{
    QStringList words;
    QSet<QString> seen;
    const auto take = [&](const QStringList &from) {
        for (const QString &word : from) {
            if (platform::isWindows1252(word) && !seen.contains(word)) {
                seen.insert(word);
                words.append(word);
            }
        }
    };
    take(readWordList(sources.wordList));
    take(HunspellFullForms(sources.hunspellBase));
    return words;
}

} // namespace modDictionarySeed
