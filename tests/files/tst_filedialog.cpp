/*
 * Tests FileDialog against a recorder that stands in for the platform file chooser. Each Show call
 * becomes a recorded request whose filters, flags, title, owner and folders are compared, and
 * queued answers (one path, several names under a folder, or a cancel) stand for what the user
 * picks. Each test builds its recorder before the dialog and before any Show call, so the requests
 * land in that recorder. Error reports are caught by a message box recorder and never shown. The
 * last test drives the real QFileDialog through a zero-delay timer that selects two files and
 * accepts.
 */
#include "FileChooserRecorder.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "files/FileDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

using platform::ChooserFilter;
using platform::ChooserKind;

// Without this declaration QTest could not hold a QList<ChooserFilter> column, and addColumn and
// QFETCH with that type would not compile.
Q_DECLARE_METATYPE(QList<platform::ChooserFilter>)

namespace {
// The system form separates with NUL; "|" stands for it here.
QString withNuls(QString text)
{
    // The copy taken by value is changed in place, so "Alle|*.*" comes back as "Alle", a NUL, then
    // "*.*".
    return text.replace(QLatin1Char('|'), QChar(u'\0'));
}
} // namespace

class tst_filedialog : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the raw NUL-separated filter string, the numbered text and suffix pairs, and
    // the filter list the chooser must receive.
    void filterList_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("numbered"); // text1, suffix1, text2, suffix2, ...
        QTest::addColumn<QList<ChooserFilter>>("expected");
        // This single entry is expected whenever no usable filter is set, as the first two rows
        // show.
        const QList<ChooserFilter> all{{"Alle Dateien", "*.*"}};
        QTest::addRow("nothing set") << QString() << QStringList() << all;
        QTest::addRow("text without suffix only") << QString() << QStringList{"Text", ""} << all;
        // An entry with text but no suffix is dropped, and the entries around it keep their order
        // and their numbers do not shift into a gap.
        QTest::addRow("entry 2 without suffix left out")
            << QString() << QStringList{"Adress-Dateien", "*.adr", "Ascii-Dateien", "", "Text-Dateien", "*.txt"}
            << QList<ChooserFilter>{{"Adress-Dateien", "*.adr"}, {"Text-Dateien", "*.txt"}};
        QTest::addRow("suffix without text left out") << QString() << QStringList{"", "*.adr", "Text-Dateien", "*.txt"}
                                                      << QList<ChooserFilter>{{"Text-Dateien", "*.txt"}};
        // Entries from the raw string go ahead of the numbered ones, and the trailing pair of NULs
        // adds no empty entry.
        QTest::addRow("raw list comes first, trailing NULs ignored")
            << withNuls("Bilder|*.png;*.jpg||") << QStringList{"Text-Dateien", "*.txt"}
            << QList<ChooserFilter>{{"Bilder", "*.png;*.jpg"}, {"Text-Dateien", "*.txt"}};
        QTest::addRow("raw list alone") << withNuls("Alle|*.*") << QStringList()
                                        << QList<ChooserFilter>{{"Alle", "*.*"}};
    }
    void filterList()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, numbered);
        QFETCH(QList<ChooserFilter>, expected);
        FileChooserRecorder chooser;
        FileDialog dialog;
        dialog.setFilter(raw);
        // The pairs are read two at a time. For example, i = 0 sets entry 1 and i = 2 sets entry
        // 2. The i + 1 bound drops a lone text at the end of an odd-length list.
        for (int i = 0; i + 1 < numbered.size(); i += 2) {
            dialog.setFilterText(i / 2 + 1, numbered[i]);
            dialog.setFilterSuffix(i / 2 + 1, numbered[i + 1]);
        }
        // chooser.last() is the most recent request. The same dialog is shown twice so that the
        // second request shows the filter state was not changed by the first.
        dialog.ShowOpen();
        QCOMPARE(chooser.last().filters, expected);
        dialog.ShowSave(); // the shortened raw list gives the same entries again
        QCOMPARE(chooser.last().filters, expected);
    }

    // Each row gives the dialog kind, the flags assigned beforehand, the multi-select switch, the
    // flags the chooser must receive, and the title used when none is set.
    void flagsAndTitles_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<quint32>("assigned");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<quint32>("expected");
        QTest::addColumn<QString>("title");
        // With nothing assigned, open gets 0x1804 and save gets 0x806.
        QTest::addRow("open") << false << 0u << false << 0x1804u << "Datei öffnen";
        QTest::addRow("open several") << false << 0u << true << 0x81A04u << "Datei öffnen";
        // Multi-select adds to what was assigned, so an assigned 0x1804 ends at the same 0x81A04
        // as the row with nothing assigned.
        QTest::addRow("open assigned plus several") << false << 0x1804u << true << 0x81A04u << "Datei öffnen";
        // A nonzero assignment without multi-select passes through unchanged, and no defaults are
        // added.
        QTest::addRow("open assigned") << false << 0x1000u << false << 0x1000u << "Datei öffnen";
        QTest::addRow("save") << true << 0u << false << 0x806u << "Datei speichern unter";
        // The save request keeps 0x806 even with multi-select on.
        QTest::addRow("save ignores multi") << true << 0u << true << 0x806u << "Datei speichern unter";
    }
    void flagsAndTitles()
    {
        QFETCH(bool, save);
        QFETCH(quint32, assigned);
        QFETCH(bool, multi);
        QFETCH(quint32, expected);
        QFETCH(QString, title);
        FileChooserRecorder chooser;
        FileDialog dialog;
        dialog.setFlags(assigned);
        dialog.setMultiSelect(multi);
        save ? dialog.ShowSave() : dialog.ShowOpen();
        QCOMPARE(chooser.last().kind, save ? ChooserKind::Save : ChooserKind::Open);
        QCOMPARE(chooser.last().flags, expected);
        QCOMPARE(chooser.last().title, title);
    }

    void requestCarriesTheSettings()
    {
        FileChooserRecorder chooser;
        QWidget owner;
        FileDialog dialog;
        // With no answer queued, ShowOpen returns an empty string, and the start folder defaults
        // to the process's current directory.
        QCOMPARE(dialog.ShowOpen(), QString());
        QCOMPARE(chooser.last().initialDir, QDir::currentPath());
        // The widget given here comes back as the request's owner.
        dialog.sethWnd(&owner);
        dialog.setDefaultDir("/srv/listen");
        dialog.setDefaultFileName("Brevanto.adr");
        dialog.setDefaultExt("ADR");
        dialog.setDialogTitle("Adress-Datei speichern");
        dialog.ShowSave();
        const platform::ChooserRequest &request = chooser.last();
        QCOMPARE(request.owner, &owner);
        QCOMPARE(request.initialDir, QStringLiteral("/srv/listen"));
        QCOMPARE(request.fileName, QStringLiteral("Brevanto.adr"));
        QCOMPARE(request.defaultExt, QStringLiteral("ADR"));
        QCOMPARE(request.title, QStringLiteral("Adress-Datei speichern"));
        // The flags chosen by the first question stay with the object.
        QCOMPARE(request.flags, 0x1804u);
    }

    // An explicitly empty title reaches the chooser as empty rather than being replaced by the
    // default caption. A folder request with no title set also carries an empty one.
    void explicitEmptyTitleKeepsTheSystemCaption()
    {
        FileChooserRecorder chooser;
        FileDialog dialog;
        dialog.setDialogTitle(QString());
        dialog.ShowOpen();
        QCOMPARE(chooser.last().title, QString());
        FileDialog folder;
        folder.ShowFolder();
        QCOMPARE(chooser.last().kind, ChooserKind::Folder);
        QCOMPARE(chooser.last().title, QString());
    }

    // Each row gives the multi-select switch, the answer to queue and the paths the dialog must
    // then report.
    void answers_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("folder"); // empty: one full path in names
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expectedPaths");
        QTest::addRow("single") << false << QString() << QStringList{"/home/a/liste.adr"}
                                << QStringList{"/home/a/liste.adr"};
        QTest::addRow("one file with multi on")
            << true << QString() << QStringList{"/home/a/x.txt"} << QStringList{"/home/a/x.txt"};
        // The root folder is joined without doubling the slash: "/" and "a.txt" give "/a.txt".
        QTest::addRow("several in the root")
            << true << "/" << QStringList{"a.txt", "b.txt"} << QStringList{"/a.txt", "/b.txt"};
        QTest::addRow("several in a folder")
            << true << "/srv/Daten" << QStringList{"a.txt", "b.txt", "c d.txt"}
            << QStringList{"/srv/Daten/a.txt", "/srv/Daten/b.txt", "/srv/Daten/c d.txt"};
        // No names means the chooser is cancelled, and no paths are expected.
        QTest::addRow("cancelled") << true << QString() << QStringList() << QStringList();
    }
    void answers()
    {
        QFETCH(bool, multi);
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expectedPaths);
        FileChooserRecorder chooser;
        FileDialog dialog;
        dialog.setMultiSelect(multi);
        // The first ShowOpen consumes this answer, and the second must replace its files
        // completely, so nothing of "/old" may reach the count or GetNextFile.
        chooser.queueSeveral("/old", {"x", "y"}); // an earlier answer must not linger
        dialog.ShowOpen();
        // The row's shape picks the answer: a cancel, one full path, or several names under a
        // folder.
        if (names.isEmpty())
            chooser.queueCancel();
        else if (folder.isEmpty())
            chooser.queuePath(names.first());
        else
            chooser.queueSeveral(folder, names);
        // value(0) gives an empty string for an empty list, so a cancel expects an empty return,
        // an empty filename and a count of 0.
        QCOMPARE(dialog.ShowOpen(), expectedPaths.value(0));
        QCOMPARE(dialog.filename(), expectedPaths.value(0));
        QCOMPARE(dialog.FileCount(), int(expectedPaths.size()));
        // filename holds the first path and each GetNextFile call yields the next one, so the loop
        // starts at 1 and runs to FileCount - 1.
        QStringList paths{dialog.filename()};
        for (int i = 1; i < dialog.FileCount(); ++i)
            paths << dialog.GetNextFile();
        // After a cancel, paths still holds the one empty filename, so the list comparison only
        // runs when paths are expected.
        if (!expectedPaths.isEmpty())
            QCOMPARE(paths, expectedPaths);
    }

    void rawMultiAnswerIsUnsplit()
    {
        FileChooserRecorder chooser;
        FileDialog dialog;
        // In this mode the answer is not split: ShowOpen returns the folder and the names joined
        // by NULs, and the flags match plain multi-select.
        dialog.setMultiSelectOCXCompatible(true);
        chooser.queueSeveral("/srv", {"a.txt", "b.txt"});
        QCOMPARE(dialog.ShowOpen(), withNuls("/srv|a.txt|b.txt"));
        QCOMPARE(chooser.last().flags, 0x81A04u);
    }

    void saveAndFolderAnswers()
    {
        FileChooserRecorder chooser;
        FileDialog dialog;
        chooser.queuePath("/tmp/neu.adr");
        QCOMPARE(dialog.ShowSave(), QStringLiteral("/tmp/neu.adr"));
        chooser.queueCancel();
        QCOMPARE(dialog.ShowSave(), QString());
        chooser.queuePath("/tmp");
        QCOMPARE(dialog.ShowFolder(), QStringLiteral("/tmp"));
        // A folder answer is returned by ShowFolder but counts as no file.
        QCOMPARE(dialog.FileCount(), 0);
    }

    void unknownIntentionIsReported()
    {
        MessageBoxRecorder boxes;
        FileDialog dialog;
        // An unknown intention word raises one error box titled after the method and leaves the
        // flags at 0.
        dialog.CheckFlags("Drucken");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Unbekannte Intention: Drucken"));
        QCOMPARE(boxes.last().title, QStringLiteral("CheckFlags"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QCOMPARE(dialog.flags(), 0u);
    }

    void defaultNameLongerThanTheAnswerRoom()
    {
        MessageBoxRecorder boxes;
        FileChooserRecorder chooser;
        FileDialog dialog;
        // 513 characters, which the test's name says exceeds the room kept for the answer.
        dialog.setDefaultFileName(QString(513, QLatin1Char('n')));
        chooser.queuePath("/tmp/x");
        // The failure surfaces as a box titled "Exit_ShowOpen" and an empty result. The chooser is
        // never asked, so the queued path stays for the save below.
        QCOMPARE(dialog.ShowOpen(), QString());
        QCOMPARE(dialog.FileCount(), 0);
        QCOMPARE(boxes.last().title, QStringLiteral("Exit_ShowOpen"));
        QCOMPARE(chooser.count(), 0);
        dialog.setMultiSelect(false); // multi-select assignments make room for 2000 characters
        QCOMPARE(dialog.ShowSave(), QStringLiteral("/tmp/x"));
        // The count is still 1, so ShowSave raised no box of its own.
        QCOMPARE(boxes.count(), 1);
    }

    // The real dialog behind the seam: filters in its own form, the chosen files back as paths.
    void realDialogOffersFiltersAndReturnsSeveralFiles()
    {
        // Two empty files exist so the real dialog has something to select.
        QTemporaryDir folder;
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList offered;
        // ShowOpen blocks in the modal dialog's event loop, so this zero-delay timer runs inside
        // that loop. It reads the offered filters, selects both files and accepts. If no
        // QFileDialog is the active modal widget, it does nothing.
        QTimer::singleShot(0, [&] {
            auto *shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!shown)
                return;
            offered = shown->nameFilters();
            // QFileDialog takes several names as quoted strings separated by spaces.
            shown->selectFile("\"a.txt\" \"b.txt\"");
            // Accepting closes the dialog, and ShowOpen then returns with the selection.
            QMetaObject::invokeMethod(shown, "accept");
        });
        FileDialog dialog;
        dialog.setDefaultDir(folder.path());
        dialog.setFilter1Text("Alle-Dateien");
        dialog.setFilter1Suffix("*.*");
        dialog.setFilter2Text("Text-Dateien");
        dialog.setFilter2Suffix("*.txt;*.asc");
        dialog.setMultiSelect(true);
        dialog.ShowOpen();
        // The real dialog's form puts the patterns in parentheses, separated by spaces; "*.*" is
        // offered as "*" and ";" becomes a space.
        QCOMPARE(offered, (QStringList{"Alle-Dateien (*)", "Text-Dateien (*.txt *.asc)"}));
        QCOMPARE(dialog.FileCount(), 2);
        QCOMPARE(QStringList({dialog.filename(), dialog.GetNextFile()}),
                 QStringList({folder.filePath("a.txt"), folder.filePath("b.txt")}));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_filedialog)
#include "tst_filedialog.moc"
