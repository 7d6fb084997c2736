#include "TestMain.h"
#include "platform/CodePage.h"
#include "spelling/SpellWords.h"
#include "spelling/modSpellCheck.h"

#include <QFile>
#include <QTemporaryDir>

using namespace modSpellCheck;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How often the word stands in the list of its code.
qsizetype countOf(const QString &word)
{
    const WordList *list = Tree().GetCodeNode(SoundexCode(word));
    return list ? list->words().count(word) : 0;
}

} // namespace

// The dictionary store and the word rules of the spell check, on files made here.
class tst_dictionary : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString load(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("woerterbuch.txt"));
        writeFile(path, bytes);
        LoadDictionaryFile(path);
        return path;
    }

private slots:
    void soundex_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("code");
        QTest::addRow("Haus") << "Haus"
                              << "H200";
        QTest::addRow("haus, same code") << "haus"
                                         << "H200";
        QTest::addRow("Hausaufgabe") << "Hausaufgabe"
                                     << "H212";
        QTest::addRow("Müller, umlaut separates") << "Müller"
                                                  << "M460";
        QTest::addRow("Straße, ß separates") << "Straße"
                                             << "S360";
        QTest::addRow("Tymczak") << "Tymczak"
                                 << "T522";
        QTest::addRow("Ecke, two letters of one class") << "Ecke"
                                                        << "E220";
        QTest::addRow("Pfeffer, class of the first letter") << "Pfeffer"
                                                            << "P116";
        QTest::addRow("Schiff") << "Schiff"
                                << "S210";
        QTest::addRow("one letter") << "a"
                                    << "A000";
        QTest::addRow("empty") << ""
                               << "000 ";
        QTest::addRow("digits ignored, first kept") << "1990er"
                                                    << "1600";
        QTest::addRow("stops after three digits") << "Bratkartoffel"
                                                  << "B632";
    }
    void soundex()
    {
        QFETCH(QString, word);
        QFETCH(QString, code);
        QCOMPARE(SoundexCode(word), code);
    }

    void loadSplitsAtCrLf_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("words");
        QTest::addRow("last line without CR LF") << QByteArray("Haus\r\ngehen") << QStringList{"Haus", "gehen"};
        QTest::addRow("last line with CR LF") << QByteArray("Haus\r\ngehen\r\n") << QStringList{"Haus", "gehen"};
        QTest::addRow("Windows-1252 umlauts") << QByteArray("M\xfcller\r\nStra\xdf"
                                                            "e\r\n")
                                              << QStringList{"Müller", "Straße"};
        QTest::addRow("a lone LF stays in the entry") << QByteArray("ab\ncd\r\n") << QStringList{"ab\ncd"};
    }
    void loadSplitsAtCrLf()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, words);
        load(file);
        for (const QString &word : words)
            QCOMPARE(countOf(word), 1);
        QVERIFY(!NotFound());
    }

    void duplicatesAndEmptyLinesAreEntries()
    {
        load("Haus\r\n\r\nHaus\r\n");
        QCOMPARE(Tree().GetCodeNode("H200")->words(), QStringList({"Haus", "Haus"}));
        QCOMPARE(countOf(QString()), 1);
        QCOMPARE(Tree().Count(), 2);
    }

    // A line that runs over the 65,536-byte boundary, and a CR LF split by it.
    void lineAcrossBlockBoundary_data()
    {
        QTest::addColumn<int>("wordStart");
        QTest::addRow("word across the boundary") << 65530;
        QTest::addRow("CR last byte of the block") << 65536 - 1 - 12;
        QTest::addRow("LF first byte of the next block") << 65536 - 12;
        QTest::addRow("word starts the next block") << 65536;
    }
    void lineAcrossBlockBoundary()
    {
        QFETCH(int, wordStart);
        const QByteArray word = "Grenzstein12"; // 12 bytes
        QByteArray bytes;
        // Filler lines up to wordStart, the last one stretched to fit exactly.
        while (bytes.size() + 10 <= wordStart - 6)
            bytes += "Fueller\r\n" + QByteArray(1, 'a');
        bytes += QByteArray(wordStart - bytes.size() - 2, 'x') + "\r\n";
        QCOMPARE(bytes.size(), wordStart);
        bytes += word + "\r\nEnde\r\n";
        load(bytes);
        QCOMPARE(countOf(QString::fromLatin1(word)), 1);
        QCOMPARE(countOf("Ende"), 1);
        QCOMPARE(countOf("Grenzstein12\r"), 0);
    }

    void missingFile()
    {
        const QString missing = m_dir.filePath(QStringLiteral("fehlt.txt"));
        try {
            LoadDictionaryFile(missing);
            QFAIL("a missing dictionary must fail");
        } catch (const SpellingError &error) {
            QCOMPARE(error.number, 53);
            QCOMPARE(error.source, QStringLiteral("Rechtschreibprüfung"));
        }
        QVERIFY(NotFound());
        QCOMPARE(Tree().Count(), 0);
        QCOMPARE(ListAlternates("Haus").items, QStringList{"Wörterbuch nicht gefunden"});
        ResetAddedWords();
        AddUserWord("Haus");
        AppendUserWords(missing);
        QVERIFY(!QFile::exists(missing));
    }

    void addedWordsAreAppendedOnce()
    {
        const QString path = load("Haus\r\n");
        ResetAddedWords();
        AddUserWord("Bärchen");
        AppendUserWords(path);
        AppendUserWords(path);
        AddUserWord("Zwerg");
        AppendUserWords(path);
        QCOMPARE(readFile(path), QByteArray("Haus\r\nB\xe4rchen\r\nZwerg\r\n"));
        LoadDictionaryFile(path);
        QCOMPARE(countOf("Bärchen"), 1);
    }

    void seedConvertsTheSystemListOnce()
    {
        const QString source = m_dir.filePath(QStringLiteral("ngerman"));
        const QString target = m_dir.filePath(QStringLiteral("seed/woerterbuch.txt"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("seed"))));
        writeFile(source, QStringLiteral("Ärger\nStraße\nŁódź\ngehen\n").toUtf8());
        QVERIFY(SeedDictionary(target, source));
        // Words the code page cannot hold are left out rather than stored with "?".
        QCOMPARE(readFile(target), QByteArray("\xc4rger\r\nStra\xdf"
                                              "e\r\ngehen\r\n"));
        writeFile(source, "anders\n");
        QVERIFY(!SeedDictionary(target, source));
        QCOMPARE(readFile(target).left(5), QByteArray("\xc4rger"));
    }

    void isCorrectWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("correct");
        QTest::addRow("Haus") << "Haus" << true;
        QTest::addRow("haus") << "haus" << false;
        QTest::addRow("HAUS") << "HAUS" << false;
        QTest::addRow("gehen") << "gehen" << true;
        QTest::addRow("Gehen") << "Gehen" << true;
        QTest::addRow("GEHEN") << "GEHEN" << true;
        QTest::addRow("blanks trimmed") << "  gehen " << true;
        QTest::addRow("0") << "0" << true;
        QTest::addRow("number") << "-12,5" << true;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("unknown") << "Hauss" << false;
        QTest::addRow("digit entry exact") << "3D" << true;
        QTest::addRow("digit entry other case") << "3d" << false;
        QTest::addRow("z.B.") << "z.B." << true;
        QTest::addRow("geht's") << "geht's" << true;
    }
    void isCorrectWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, correct);
        load("Haus\r\ngehen\r\n3D\r\nz.B.\r\ngeht's\r\n");
        QCOMPARE(IsCorrectWord(word), correct);
    }

    void listAlternates_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("changeTo");
        QTest::addRow("same word other case: only that entry") << "haus" << QStringList{"Haus"} << 0 << true << "Haus";
        QTest::addRow("longest common beginning") << "Hauss" << QStringList{"Haus"} << 0 << true << "Haus";
        QTest::addRow("no relatives") << "Qxyz" << QStringList{"keine Vorschläge"} << -1 << false << "Qxyz";
    }
    void listAlternates()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        QFETCH(QString, changeTo);
        load("Haus\r\n");
        const Suggestions suggestions = ListAlternates(word);
        QCOMPARE(suggestions.items, items);
        QCOMPARE(suggestions.selected, selected);
        QCOMPARE(suggestions.enabled, enabled);
        QCOMPARE(suggestions.changeTo, changeTo);
    }

    void alternatesSelectTheLongestCommonBeginning()
    {
        // All H250. The word is compared in lower case, so capitalised entries share nothing.
        load("Hosen\r\nHasen\r\nhausen\r\nhassen\r\nhasen2\r\n");
        Suggestions s = ListAlternates("Hasn");
        QCOMPARE(s.items, QStringList({"Hosen", "Hasen", "hausen", "hassen", "hasen2"}));
        QCOMPARE(s.selected, 3); // "has" beats "ha"; the later "hasen2" only ties
        QCOMPARE(s.changeTo, QStringLiteral("hassen"));
        load("Hosen\r\nHasen\r\n");
        s = ListAlternates("Hasn");
        QCOMPARE(s.selected, 0); // none shares the first character
    }

    void nextWordDivider_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("divider");
        QTest::addRow("first word") << "Das ist" << 0 << 3;
        QTest::addRow("from inside a word") << "Das ist" << 2 << 3;
        QTest::addRow("start on a divider") << "Das ist" << 4 << 3;
        QTest::addRow("last word") << "Das ist" << 5 << 8;
        QTest::addRow("umlauts and hyphen") << "Öl-Förderung ok" << 1 << 12;
        QTest::addRow("geht's is one word") << "geht's los" << 1 << 6;
        QTest::addRow("apostrophe at the end divides") << "Andreas' Buch" << 1 << 7;
        QTest::addRow("z.B. is one word") << "z.B. so" << 1 << 4;
        QTest::addRow("d.h. inside a text") << "also d.h. nicht" << 6 << 9;
        QTest::addRow("period at the end of a sentence") << "gut. dann" << 1 << 3;
        QTest::addRow("divider at position 1") << ".abc" << 1 << 0;
        QTest::addRow("comma") << "teh, x" << 1 << 3;
        QTest::addRow("empty text") << "" << 1 << 1;
    }
    void nextWordDivider()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, divider);
        QCOMPARE(SpellWords::getNextWordDivider(text, start), divider);
    }

    void sentenceStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atStart");
        // The word examined is the last one.
        QTest::addRow("period and one blank") << "Das ist gut. dann" << true;
        QTest::addRow("period directly before") << "gut.dann" << true;
        QTest::addRow("after z.B.") << "Das ist z.B. dann" << false;
        QTest::addRow("period and two blanks") << "gut.  dann" << false;
        QTest::addRow("period and line break") << "gut.\r\ndann" << false;
        QTest::addRow("other mark") << "gut! dann" << false;
        QTest::addRow("no period") << "gut dann" << false;
    }
    void sentenceStart()
    {
        QFETCH(QString, text);
        QFETCH(bool, atStart);
        QCOMPARE(SpellWords::IsSentenceStart(text, int(text.lastIndexOf(QStringLiteral("dann")))), atStart);
    }

    void leadingNumbers_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("skipped");
        QTest::addRow("2te") << "2te" << true;
        QTest::addRow("3D") << "3D" << true;
        QTest::addRow("-5") << "-5" << true;
        QTest::addRow("1990er") << "1990er" << true;
        QTest::addRow("0") << "0" << false;
        QTest::addRow("00er") << "00er" << false;
        QTest::addRow("word") << "Haus" << false;
    }
    void leadingNumbers()
    {
        QFETCH(QString, word);
        QFETCH(bool, skipped);
        QCOMPARE(SpellWords::BeginsWithNonZeroNumber(word), skipped);
    }
};

BREVANTO_TEST_MAIN(tst_dictionary)
#include "tst_dictionary.moc"
