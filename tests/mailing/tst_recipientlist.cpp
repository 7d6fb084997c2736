#include "GuiTestMain.h"
#include "ListFileTools.h"
#include "MessageBoxRecorder.h"
#include "address/RecipientFile.h"
#include "mailing/RecentLists.h"
#include "mailing/clsBubbleSort.h"
#include "platform/SettingsStore.h"
#include "ui/modListbox.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

class tst_recipientlist : public QObject {
    Q_OBJECT
private slots:
    void sort_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<QStringList>("expected");
        const QStringList bAc{"b", "A", "c"};
        QTest::addRow("ascending ignores case") << bAc << false << 0 << 2 << QStringList{"A", "b", "c"};
        QTest::addRow("descending ignores case") << bAc << true << 0 << 2 << QStringList{"c", "b", "A"};
        QTest::addRow("only the range") << QStringList{"z", "c", "b", "a", "y"} << false << 1 << 3
                                        << QStringList{"z", "a", "b", "c", "y"};
        QTest::addRow("addresses") << QStringList{"zora@x.de", "Anna@y.de", "anton@x.de", "Bernd@z.de"} << false << 0
                                   << 3 << QStringList{"Anna@y.de", "anton@x.de", "Bernd@z.de", "zora@x.de"};
        QTest::addRow("first element empty: unchanged")
            << QStringList{"", "b", "a"} << false << 0 << 2 << QStringList{"", "b", "a"};
        QTest::addRow("lower index outside: unchanged") << bAc << false << -1 << 2 << bAc;
        QTest::addRow("upper index outside: unchanged") << bAc << false << 0 << 3 << bAc;
        QTest::addRow("one element") << QStringList{"x"} << false << 0 << 0 << QStringList{"x"};
    }
    void sort()
    {
        QFETCH(QStringList, input);
        QFETCH(bool, descending);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(QStringList, expected);
        clsBubbleSort sorter;
        sorter.setSortOrder(descending);
        sorter.SortStringArray(input, lower, upper);
        QCOMPARE(input, expected);
    }
    void sortKeepsEntriesEqualIgnoringCase()
    {
        QStringList entries{"b@x.de", "a@x.de", "B@X.DE", "c@x.de", "A@x.de"};
        clsBubbleSort sorter;
        sorter.SortStringArray(entries, 0, 4);
        QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), 5);
        QCOMPARE(entries.mid(0, 2).join(',').toLower(), QStringLiteral("a@x.de,a@x.de"));
        QCOMPARE(entries.mid(2, 2).join(',').toLower(), QStringLiteral("b@x.de,b@x.de"));
        QCOMPARE(entries.at(4), QStringLiteral("c@x.de"));
    }

    void removeDuplicates_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("first occurrence stays in place")
            << QStringList{"c", "a", "c", "b", "a", "c"} << QStringList{"c", "a", "b"};
        QTest::addRow("case counts") << QStringList{"A", "a", "A"} << QStringList{"A", "a"};
        QTest::addRow("no duplicates") << QStringList{"x", "y"} << QStringList{"x", "y"};
        QTest::addRow("empty") << QStringList() << QStringList();
    }
    void removeDuplicates()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        QListWidget list;
        list.addItems(input);
        modListbox::RemoveDuplicateItems(&list);
        QCOMPARE(entriesOf(list), expected);
    }
    void removeDuplicatesKeepsTheSelectedEntry()
    {
        QListWidget list;
        list.addItems({"a", "a", "b", "c"});
        list.setCurrentRow(3);
        modListbox::RemoveDuplicateItems(&list);
        QCOMPARE(list.currentItem()->text(), QStringLiteral("c"));
    }
    void convertListCase()
    {
        QListWidget list;
        list.addItems({"Max@Beispiel.DE", "-->Ärger@x.de"});
        modListbox::ConvertListCase(&list, true);
        QCOMPARE(entriesOf(list), (QStringList{"MAX@BEISPIEL.DE", "-->ÄRGER@X.DE"}));
        modListbox::ConvertListCase(&list, false);
        QCOMPARE(entriesOf(list), (QStringList{"max@beispiel.de", "-->ärger@x.de"}));
    }

    void parseLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("CR LF") << QByteArray("a@x.de\r\nb@x.de\r\n") << QStringList{"a@x.de", "b@x.de"};
        QTest::addRow("last line without end") << QByteArray("a@x.de\r\nb@x.de") << QStringList{"a@x.de", "b@x.de"};
        QTest::addRow("CR alone") << QByteArray("a@x.de\rb@x.de\r") << QStringList{"a@x.de", "b@x.de"};
        QTest::addRow("LF alone") << QByteArray("a@x.de\nb@x.de\n") << QStringList{"a@x.de", "b@x.de"};
        QTest::addRow("blank lines and blanks")
            << QByteArray("\r\n   \r\n  a@x.de  \r\n\r\n\n b@x.de\r\n \r\n") << QStringList{"a@x.de", "b@x.de"};
        QTest::addRow("blanks and tabs are trimmed") << QByteArray("\t a@x.de \t\r\n") << QStringList{"a@x.de"};
        QTest::addRow("Windows-1252") << QByteArray("\x80\xE4@x.de\r\n") << QStringList{"€ä@x.de"};
        QTest::addRow("UTF-8") << QByteArray("info@m\xC3\xBCller.de\n") << QStringList{"info@müller.de"};
        QTest::addRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF"
                                                               "anna@x.de\r\nb@x.de\r\n")
                                                 << QStringList{"anna@x.de", "b@x.de"};
        QTest::addRow("empty file") << QByteArray() << QStringList();
    }
    void parseLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(recipients::ParseRecipientLines(bytes), expected);
    }

    // A file's refused lines are marked and handed back with their line numbers, for one box.
    void readMarksRefusedLinesAndNamesThem()
    {
        QTemporaryDir dir;
        const QString path = writeFile(
            dir, "l.adr", "eins@x.de\r\nkein punkt\r\n\r\nzwei@x.de\r\nnoch@falsch\r\n..@..\r\ndrei@x.de\r\n");
        MessageBoxRecorder boxes;
        QListWidget list;
        list.addItem("vorher@x.de");
        QList<recipients::RefusedEntry> refused;
        QVERIFY(recipients::ReadRecipientFile(&list, path, nullptr, &refused));
        QCOMPARE(entriesOf(list), (QStringList{"vorher@x.de", "eins@x.de", "-->kein punkt", "zwei@x.de",
                                               "-->noch@falsch", "-->..@..", "drei@x.de"}));
        QCOMPARE(boxes.count(), 0);
        QList<qsizetype> lines;
        for (const recipients::RefusedEntry &entry : refused) {
            lines << entry.line;
            QVERIFY(!entry.refusal.isEmpty());
        }
        QCOMPARE(lines, (QList<qsizetype>{2, 5, 6}));
        QCOMPARE(refused.first().address, QStringLiteral("kein punkt"));
    }
    void readMissingFileFails()
    {
        QListWidget list;
        QVERIFY(!recipients::ReadRecipientFile(&list, "/nonexistent/liste.adr"));
        QCOMPARE(list.count(), 0);
    }
    void markedEntryIsMarkedAgainWhenReadBack()
    {
        QTemporaryDir dir;
        MessageBoxRecorder boxes;
        QListWidget list;
        list.addItems({"gut@x.de", "-->schlecht", "€uro@x.de", "auch@x.de", "noch@x.de"});
        const QString path = dir.filePath("liste.adr");
        QVERIFY(recipients::WriteRecipientFile(&list, path));
        QCOMPARE(readFile(path), QByteArray("gut@x.de\r\n-->schlecht\r\n\x80uro@x.de\r\nauch@x.de\r\nnoch@x.de\r\n"));
        QListWidget again;
        QVERIFY(recipients::ReadRecipientFile(&again, path));
        QCOMPARE(entriesOf(again),
                 (QStringList{"gut@x.de", "-->-->schlecht", "-->€uro@x.de", "auch@x.de", "noch@x.de"}));
    }
    void writeReplacesOrFailsCleanly()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "alt.adr", "alt1@x.de\r\nalt2@x.de\r\nalt3@x.de\r\n");
        QListWidget list;
        list.addItem("neu@x.de");
        QVERIFY(recipients::WriteRecipientFile(&list, path));
        QCOMPARE(readFile(path), QByteArray("neu@x.de\r\n"));
        QVERIFY(!recipients::WriteRecipientFile(&list, dir.filePath("fehlt/liste.adr")));
        QListWidget empty;
        QVERIFY(recipients::WriteRecipientFile(&empty, path));
        QCOMPARE(readFile(path), QByteArray());
    }

    void recentLists()
    {
        const auto stored = [] {
            QStringList values;
            for (int n = 1; n <= 5; ++n)
                values << platform::GetSetting("Brevanto", "Einstellungen", QStringLiteral("Empfangerliste_%1").arg(n));
            return values;
        };
        for (int n = 1; n <= 5; ++n)
            platform::SaveSetting("Brevanto", "Einstellungen", QStringLiteral("Empfangerliste_%1").arg(n), "");
        recipients::AddRecentList("/a.adr");
        recipients::AddRecentList("/a.adr");
        QCOMPARE(stored(), (QStringList{"/a.adr", "", "", "", ""}));
        for (const char *path : {"/b", "/c", "/d", "/e", "/c"})
            recipients::AddRecentList(path);
        QCOMPARE(stored(), (QStringList{"/c", "/e", "/d", "/b", "/a.adr"}));
        recipients::AddRecentList("/f");
        QCOMPARE(stored(), (QStringList{"/f", "/c", "/e", "/d", "/b"}));
        // Gaps are skipped, and a store from before that holds a path twice shows it once.
        const QStringList old{"/e", "", "/c", "", "/e"};
        for (int n = 1; n <= 5; ++n)
            platform::SaveSetting("Brevanto", "Einstellungen", QStringLiteral("Empfangerliste_%1").arg(n), old[n - 1]);
        QComboBox combo;
        combo.setEnabled(false);
        recipients::LoadRecentLists(&combo);
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.itemText(0), QStringLiteral("/e"));
        QCOMPARE(combo.itemText(1), QStringLiteral("/c"));
        QCOMPARE(combo.currentIndex(), 0);
        QVERIFY(combo.isEnabled());

        for (int n = 1; n <= 5; ++n)
            platform::SaveSetting("Brevanto", "Einstellungen", QStringLiteral("Empfangerliste_%1").arg(n), "");
        QComboBox none;
        none.setEnabled(false);
        recipients::LoadRecentLists(&none);
        QCOMPARE(none.count(), 0);
        QVERIFY(!none.isEnabled());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_recipientlist)
#include "tst_recipientlist.moc"
