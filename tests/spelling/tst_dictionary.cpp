#include "TestMain.h"
#include "platform/CodePage.h"
#include "spelling/SpellMarkup.h"
#include "spelling/SpellSuggestions.h"
#include "spelling/SpellWords.h"
#include "spelling/modSpellCheck.h"

#include <QFile>
#include <QStandardPaths>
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
        QCOMPARE(Tree().GetCodeNode(u"H200")->words(), QStringList({"Haus", "Haus"}));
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
        const QString noHunspell = m_dir.filePath(QStringLiteral("no-hunspell"));
        QVERIFY(SeedDictionary(target, source, noHunspell));
        // Words the code page cannot hold are left out rather than stored with "?".
        QCOMPARE(readFile(target), QByteArray("\xc4rger\r\nStra\xdf"
                                              "e\r\ngehen\r\n"));
        writeFile(source, "anders\n");
        QVERIFY(!SeedDictionary(target, source, noHunspell));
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
        QTest::addRow("heiß in capitals") << "Heiß" << true;
        QTest::addRow("ss is not ß") << "heiss" << false;
    }
    void isCorrectWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, correct);
        load("Haus\r\ngehen\r\n3D\r\nz.B.\r\ngeht's\r\nhei\xdf\r\n");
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
        QTest::addRow("one close word") << "Hauss" << QStringList{"Haus"} << 0 << true << "Haus";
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

    void distanceKnowsTheKeyboardAndGermanSpellings_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("closer");
        QTest::addColumn<QString>("farther");
        QTest::addRow("neighbouring key") << "Hais" << "Haus" << "Hals";
        QTest::addRow("swapped letters") << "Porblem" << "Problem" << "Poblem";
        QTest::addRow("doubled letter") << "Addresse" << "Adresse" << "Andresse";
        QTest::addRow("umlaut spelled out") << "Gruesse" << "Grüße" << "Grusse";
        QTest::addRow("ss for ß") << "Strasse" << "Straße" << "Strasser";
        QTest::addRow("letter case aside") << "HAUS" << "Haus" << "Hals";
    }
    void distanceKnowsTheKeyboardAndGermanSpellings()
    {
        QFETCH(QString, typed);
        QFETCH(QString, closer);
        QFETCH(QString, farther);
        QVERIFY2(SpellSuggestions::Distance(typed, closer) < SpellSuggestions::Distance(typed, farther),
                 qPrintable(QStringLiteral("%1: %2 vs %3")
                                .arg(typed)
                                .arg(SpellSuggestions::Distance(typed, closer))
                                .arg(SpellSuggestions::Distance(typed, farther))));
    }

    void alternatesCloseFirstAtMostTwenty()
    {
        // All H250, the closest last in the file.
        load("Hosen\r\nhausen\r\nhassen\r\nHasen\r\n");
        Suggestions s = ListAlternates("Hasn");
        QCOMPARE(s.items.first(), QStringLiteral("Hasen"));
        QCOMPARE(s.items.size(), 4);
        QCOMPARE(s.selected, 0);
        QCOMPARE(s.changeTo, QStringLiteral("Hasen"));

        // Equally close (a letter changed, a letter added): the one nearer in length first.
        load("Hasen\r\nHase\r\n");
        QCOMPARE(ListAlternates("Hasn").items, QStringList({"Hase", "Hasen"}));

        QByteArray many;
        for (int i = 1; i <= 30; ++i)
            many += "Haus" + QByteArray::number(i) + "\r\n";
        load(many);
        s = ListAlternates("Hauss");
        QCOMPARE(s.items.size(), 20);
        QCOMPARE(s.items.first(), QStringLiteral("Haus1"));
    }

    void alternatesReachWordsOfAnotherCode()
    {
        // Swapping two consonants changes the code (A356 against A536), and so does ß for ss
        // (H000 against H200).
        load(platform::toWindows1252(u"andere\r\nAdern\r\nhei\u00df\r\nHeis\r\n"));
        QCOMPARE(ListAlternates("adnere").items.first(), QStringLiteral("andere"));
        QCOMPARE(ListAlternates("heiss").items.first(), QStringLiteral("heiß"));
    }

    void compounds_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("correct");
        QTest::addRow("linking es, three parts") << "Jahreshauptversammlung" << true;
        QTest::addRow("linking s") << "Arbeitszeit" << true;
        QTest::addRow("two nouns") << "Haustür" << true;
        QTest::addRow("two adjectives") << "dunkelblau" << true;
        QTest::addRow("hyphens") << "E-Mail-Adresse" << true;
        QTest::addRow("hyphen and compound") << "Jahres-Hauptversammlung" << true;
        QTest::addRow("noun in small letters") << "haustür" << false;
        QTest::addRow("four parts") << "Haustürzeitarbeit" << false;
        QTest::addRow("unknown rest") << "Haustürx" << false;
        QTest::addRow("wrong link") << "Jahrxhaupt" << false;
        QTest::addRow("part too short") << "Jahrab" << false;
        QTest::addRow("small word first") << "Auswal" << false;
        QTest::addRow("empty part between hyphens") << "Haus--Tür" << false;
        QTest::addRow("second part left out") << "Haus-" << true;
        QTest::addRow("linking s, second part left out") << "Arbeits-" << true;
        QTest::addRow("unknown, second part left out") << "Hausx-" << false;
    }
    void compounds()
    {
        QFETCH(QString, word);
        QFETCH(bool, correct);
        load(platform::toWindows1252(u"Jahr\r\nHaupt\r\nVersammlung\r\nArbeit\r\nZeit\r\nHaus\r\nTür\r\ndunkel\r\n"
                                     u"blau\r\nE-Mail\r\nAdresse\r\nab\r\naus\r\nWal\r\n"));
        QCOMPARE(IsCorrectWord(word), correct);
        SetCompoundWords(false);
        const bool whenOff = IsCorrectWord(word);
        SetCompoundWords(true);
        QVERIFY(!whenOff);
    }

    void markupIsSkipped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QStringList>("skipped");
        QTest::addRow("tags with attribute values")
            << "<p class=\"a>b\">Hallo</p>" << true << QStringList{"<p class=\"a>b\">", "</p>"};
        QTest::addRow("entities") << "A&nbsp;B&#160;C&#xA0;D & E&F" << true << QStringList{"&nbsp;", "&#160;", "&#xA0;"};
        QTest::addRow("comment") << "x<!-- Notiz -->y" << true << QStringList{"<!-- Notiz -->"};
        QTest::addRow("style and script content")
            << "<STYLE>p{color:red}</style>Text<script>var x;</script>" << true
            << QStringList{"<STYLE>p{color:red}</style>", "<script>var x;</script>"};
        QTest::addRow("placeholders in plain text")
            << "Hallo {{Vorname}}, <p> &amp;" << false << QStringList{"{{Vorname}}"};
        QTest::addRow("placeholder in HTML") << "<b>{{Name}}</b>" << true << QStringList{"<b>", "{{Name}}", "</b>"};
        QTest::addRow("not markup") << "a < b und {{x und <p" << true << QStringList{};
        QTest::addRow("web and e-mail addresses")
            << "Siehe https://www.example.org/a?b=c, www.gnu.org. Fragen an anna.m+info@verein-x.de!" << false
            << QStringList{"https://www.example.org/a?b=c", "www.gnu.org", "anna.m+info@verein-x.de"};
        QTest::addRow("address inside a tag")
            << "<a href=\"http://x.de\">mail@x.de</a>" << true
            << QStringList{"<a href=\"http://x.de\">", "mail@x.de", "</a>"};
    }
    void markupIsSkipped()
    {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QFETCH(QStringList, skipped);
        QStringList found;
        for (const SpellMarkup::Span &span : SpellMarkup::SkippedSpans(text, html))
            found << text.mid(span.begin, span.end - span.begin);
        QCOMPARE(found, skipped);
    }

    void seedTakesHunspellsFullForms()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unmunch")).isEmpty())
            QFAIL("unmunch is missing: install the Debian package hunspell-tools");
        const QString base = m_dir.filePath(QStringLiteral("de_TEST"));
        writeFile(base + ".aff", "SET UTF-8\nONLYINCOMPOUND o\nNEEDAFFIX h\nFORBIDDENWORD d\n\n"
                                 "SFX S Y 1\nSFX S 0 es .\n\nSFX N Y 1\nSFX N 0 en .\n");
        // A stem only for compounds, a root that needs an affix and a forbidden word are no words.
        writeFile(base + ".dic", QStringLiteral("6\nHaus/S\nhaus/So\nBär/N\nÄrger\nFalsch/d\nHäus/hN\n").toUtf8());
        const QString list = m_dir.filePath(QStringLiteral("list"));
        writeFile(list, QStringLiteral("Haus\nStraße\n").toUtf8());
        const QString target = m_dir.filePath(QStringLiteral("seeded.txt"));
        QVERIFY(SeedDictionary(target, list, base));
        QCOMPARE(readFile(target), platform::toWindows1252(u"Haus\r\nStraße\r\nHauses\r\nBär\r\nBären\r\nÄrger\r\n"));

        // Rebuilding writes the new seed, then every other entry of the file once: the user's
        // words are never lost.
        writeFile(target, platform::toWindows1252(u"Haus\r\nAltwort\r\nBrevanto\r\nHauses\r\nBrevanto\r\n"));
        writeFile(list, QStringLiteral("Haus\n").toUtf8());
        writeFile(base + ".dic", QStringLiteral("1\nBär/N\n").toUtf8());
        RebuildDictionary(target, list, base);
        QCOMPARE(readFile(target), platform::toWindows1252(u"Haus\r\nBär\r\nBären\r\nAltwort\r\nBrevanto\r\nHauses\r\n"));
    }

    void rebuildWithoutSourcesKeepsTheFile()
    {
        const QString target = m_dir.filePath(QStringLiteral("kept.txt"));
        writeFile(target, "Brevanto\r\n");
        try {
            RebuildDictionary(target, m_dir.filePath(QStringLiteral("no-list")), m_dir.filePath(QStringLiteral("no-dic")));
            QFAIL("rebuilding without sources succeeded");
        } catch (const SpellingError &error) {
            QCOMPARE(error.number, kFileNotFound);
            QCOMPARE(error.source, QStringLiteral("Rechtschreibprüfung"));
        }
        QCOMPARE(readFile(target), QByteArray("Brevanto\r\n"));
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
