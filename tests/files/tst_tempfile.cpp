/*
 * Tests fnGetTempPath, which must create a new empty file ending in ".tmp", named starting with
 * the trimmed prefix. The file goes in the system temp folder unless a usable folder is given, and
 * fifty calls in a row must give fifty different paths with no message box. When the folder does
 * not exist, the function returns an empty string and reports through one seven-line error box,
 * whose time line is pinned by a stub clock.
 */
#include "MessageBoxRecorder.h"
#include "TestMain.h"
#include "files/modGetTempFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using modGetTempFile::fnGetTempPath;

class tst_tempfile : public QObject {
    Q_OBJECT
private slots:
    void newEmptyUniqueFiles_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inTempFolder");
        QTest::addRow("no prefix, no folder") << ""
                                              << "" << true;
        // A one-character folder is treated as none, so the file goes to the temp folder.
        QTest::addRow("one-character folder is ignored") << ""
                                                         << "x" << true;
        QTest::addRow("prefix is trimmed") << "  br "
                                           << "" << true;
        QTest::addRow("own folder") << "p"
                                    << "OWN" << false;
        // A trailing slash on the folder still lands the file directly in that folder.
        QTest::addRow("own folder with slash") << ""
                                               << "OWN/" << false;
    }
    void newEmptyUniqueFiles()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, folder);
        QFETCH(bool, inTempFolder);
        QTemporaryDir own;
        // Rows are built before the temporary folder exists, so "OWN" marks where its path goes.
        folder.replace(QStringLiteral("OWN"), own.path());
        const QString expectedFolder = inTempFolder ? QDir::tempPath() : own.path();

        MessageBoxRecorder boxes;
        QSet<QString> paths;
        for (int i = 0; i < 50; ++i) {
            const QString path = fnGetTempPath(prefix, folder);
            const QFileInfo file(path);
            QVERIFY2(file.isFile() && file.size() == 0, qPrintable(path));
            // Both sides are compared in absolute form, so the folder's spelling (for example, a
            // trailing slash) does not matter.
            QCOMPARE(file.absolutePath(), QFileInfo(expectedFolder).absoluteFilePath());
            QVERIFY(file.fileName().startsWith(prefix.trimmed()));
            QVERIFY(file.fileName().endsWith(QStringLiteral(".tmp")));
            paths.insert(path);
        }
        // Fifty distinct entries in the set prove that no path repeated.
        QCOMPARE(paths.size(), 50);
        QCOMPARE(boxes.count(), 0);
        for (const QString &path : paths)
            QFile::remove(path);
    }

    void failureIsReported()
    {
        // The stub clock makes the time line of the report predictable, and it is cleared again at
        // the end of the test.
        platform::setClockForTesting([] { return QDateTime(QDate(2026, 12, 15), QTime(13, 5, 9)); });
        MessageBoxRecorder boxes;
        QTemporaryDir own;
        // The folder "missing" is never created inside the temporary folder, so the file cannot be
        // made there.
        QCOMPARE(fnGetTempPath(QString(), own.filePath(QStringLiteral("missing"))), QString());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("You have a Problem!"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        const QStringList lines = boxes.last().text.split(u'\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("Unexpected Error Returned"));
        QCOMPARE(lines[1], QStringLiteral("At   modGetTempFile  fnGetTempPath"));
        QCOMPARE(lines[2], QStringLiteral("Nmbr 2"));
        QVERIFY(lines[3].startsWith(QStringLiteral("Desc ")) && lines[3].size() > 5);
        QVERIFY(lines[4].startsWith(QStringLiteral("Srce ")));
        QCOMPARE(lines[5], QStringLiteral("Time 15.12.2026 13:05:09"));
        QVERIFY(lines[6].startsWith(QStringLiteral("Path /")));
        platform::setClockForTesting({});
    }
};

BREVANTO_TEST_MAIN(tst_tempfile)
#include "tst_tempfile.moc"
