/*
 * Tests the editor's browser submenu and preview against shell scripts named after browsers,
 * written into a private bin folder. PATH is pointed at a chosen folder before each editor is
 * built. The tests then check the menu items, the browser paths kept by mdlRegistry, and the file
 * each script records when asked to open a preview. Each script answers "--version" with a version
 * line; for any other first argument it writes "argument|working directory" to a file of its own
 * name in the records folder. cleanup closes every editor and waits until it is gone, so each test
 * builds its own.
 */
#include "EditorTestTools.h"
#include "GuiTestMain.h"
#include "editor/frmNotepad.h"
#include "editor/mdlRegistry.h"
#include "platform/CodePage.h"
#include "platform/PlainTextField.h"
#include "platform/SettingsStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

using editortest::action;

namespace {

// Records what the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // URLs in the order they were handed over; one preview must add exactly one.
    QList<QUrl> opened;
public slots:
    // Must stay a slot: setUrlHandler finds it by the name "open".
    void open(const QUrl &url) { opened << url; }
};

// Gives an empty string while the file cannot be opened yet, so a polling check treats a missing
// record like an unfinished one.
QString readRecord(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

// Browser detection and the preview, with stand-in browsers on a PATH of the test's own:
// each answers "--version" like the real one and records the file it was asked to open.
class tst_preview : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    // bin holds the scripts, records holds what they write, and temp becomes TMPDIR for preview
    // files.
    QString bin;
    QString records;
    QString temp;
    // Becomes null once the editor object is deleted; cleanup and the reopening test wait on that.
    QPointer<frmNotepad> editor;

    // The owner-only execute permission is what lets PATH lookup run the script. A failing QVERIFY
    // here returns only from this helper.
    void writeScript(const QString &name, const QString &body)
    {
        QFile script(bin + u'/' + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Answers "--version" with `version` (nothing when empty), records anything else.
    void writeBrowser(const QString &name, const QString &version)
    {
        // QString::arg replaces only %1 to %3, so the shell's own %s placeholders survive. For
        // firefox the script echoes "Mozilla Firefox 115.5.0esr" and exits. Any other call writes,
        // for example, "/tmp/x.txt|/" into records/firefox.
        writeScript(name, QStringLiteral("if [ \"$1\" = --version ]; then %1 exit 0; fi\n"
                                         "printf '%s|%s\\n' \"$1\" \"$(pwd)\" > '%2/%3'\n")
                              .arg(version.isEmpty() ? QString() : "echo '" + version + "';", records, name));
    }
    // Each item becomes "objectName text", with "-" for a separator. The submenu must exist,
    // because the findChild result is used unchecked.
    QStringList previewItems() const
    {
        QStringList items;
        for (QAction *item : editor->findChild<QMenu *>(QStringLiteral("mnuAnsichtBrowser"))->actions())
            items << item->objectName() + u' ' + (item->isSeparator() ? QStringLiteral("-") : item->text());
        return items;
    }
    // PATH is set before construction because the browser list is built when the editor is
    // created. Any earlier editor must already be closed.
    void open(const QString &text, const QString &path)
    {
        qputenv("PATH", path.toLocal8Bit());
        editor = new frmNotepad(text, nullptr);
    }

private slots:
    // TMPDIR is set before any editor exists, so every preview file in the later tests lands under
    // temp.
    void initTestCase()
    {
        QVERIFY(root.isValid());
        bin = root.filePath(QStringLiteral("bin"));
        records = root.filePath(QStringLiteral("records"));
        // A ".tmp" in a folder name must survive the change of the file's extension.
        temp = root.filePath(QStringLiteral("work.tmp.d"));
        for (const QString &folder : {bin, records, temp, root.filePath(QStringLiteral("empty"))})
            QVERIFY(QDir().mkpath(folder));
        qputenv("TMPDIR", temp.toLocal8Bit());
        writeBrowser(QStringLiteral("firefox"), QStringLiteral("Mozilla Firefox 115.5.0esr"));
        writeBrowser(QStringLiteral("firefox-esr"), QStringLiteral("Mozilla Firefox 102.0esr"));
        writeBrowser(QStringLiteral("chromium"),
                     QStringLiteral("Chromium 120.0.6099.224 built on Debian 12.4, running on Debian 12.4"));
        // An empty version makes the script print nothing, so the menu shows "Epiphany" with no
        // number.
        writeBrowser(QStringLiteral("epiphany"), QString());
        writeBrowser(QStringLiteral("konqueror"), QStringLiteral("konqueror 22.12.3 (22.12.3)"));
    }
    void cleanup()
    {
        if (editor)
            editor->close();
        QTRY_VERIFY(!editor);
    }

    // No browser can be found on this PATH, leaving only Default and a separator.
    void withoutBrowsersOnlyDefault()
    {
        open(QString(), root.filePath(QStringLiteral("empty")));
        QCOMPARE(previewItems(), (QStringList{"mnuAnsichtBrowse_1 Default", "mnuAnsichtBrowse_2 -"}));
    }

    // firefox-esr is present but yields no entry of its own. Captions keep one digit after the
    // first dot: "115.5.0esr" gives 115.5, "22.12.3 (22.12.3)" gives 22.1.
    void installedBrowsersInTableOrder()
    {
        // A browser that never answers "--version" is listed without a version.
        writeScript(QStringLiteral("google-chrome"), QStringLiteral("exec /bin/sleep 30\n"));
        open(QString(), bin);
        // Removed once the first editor is built, so the second opening no longer finds Google
        // Chrome.
        QFile::remove(bin + QStringLiteral("/google-chrome"));
        const QStringList expected = {"mnuAnsichtBrowse_1 Default",       "mnuAnsichtBrowse_2 -",
                                      "mnuAnsichtBrowse_3 Firefox 115.5", "mnuAnsichtBrowse_4 Chromium 120.0",
                                      "mnuAnsichtBrowse_5 Google Chrome", "mnuAnsichtBrowse_6 Epiphany",
                                      "mnuAnsichtBrowse_7 Konqueror 22.1"};
        QCOMPARE(previewItems(), expected);
        QCOMPARE(mdlRegistry::BrowserPath(QStringLiteral("Firefox 115.5")), bin + QStringLiteral("/firefox"));
        QCOMPARE(mdlRegistry::BrowserPath(QStringLiteral("Konqueror 22.1")), bin + QStringLiteral("/konqueror"));

        // A second opening builds a fresh submenu and writes the same values again.
        editor->close();
        QTRY_VERIFY(!editor);
        // Clearing the stored group means the BrowserPath answer checked below can only come from
        // the second detection.
        QSettings(platform::kAppName, platform::kAppName).remove(mdlRegistry::kBrowsersGroup);
        open(QString(), bin);
        // Replacing "Google Chrome" turns item 5 into "mnuAnsichtBrowse_5 Epiphany", and mid(0, 5)
        // keeps items 1 to 5. Konqueror then moves up to number 6.
        QCOMPARE(previewItems(), QStringList(expected).replaceInStrings("Google Chrome", "Epiphany").mid(0, 5)
                                     << "mnuAnsichtBrowse_6 Konqueror 22.1");
        QCOMPARE(mdlRegistry::BrowserPath(QStringLiteral("Chromium 120.0")), bin + QStringLiteral("/chromium"));
    }

    void previewOpensAFileOfTheRightKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extension");
        QTest::addRow("plain text") << "Grüße\r\nZeile 2"
                                    << ".txt";
        // Capital BODY still selects .htm, so the HTML check ignores case.
        QTest::addRow("body tag in capitals") << "<HTML><BODY>Hallo</BODY></HTML>"
                                              << ".htm";
    }
    void previewOpensAFileOfTheRightKind()
    {
        QFETCH(QString, text);
        QFETCH(QString, extension);
        open(text, bin);
        const QString record = records + QStringLiteral("/firefox");
        // Deleting the old record keeps the wait from seeing the previous row's line.
        QFile::remove(record);
        action(*editor, "mnuAnsichtBrowse_3")->trigger();
        // The stand-in writes its record once it has started; wait for the whole line.
        QTRY_VERIFY(readRecord(record).endsWith(u'\n'));
        const QStringList fields = readRecord(record).trimmed().split(u'|');
        // The second field is the script's working directory, which must be the root folder.
        QCOMPARE(fields.value(1), QStringLiteral("/"));
        const QString file = fields.value(0);
        QVERIFY2(file.startsWith(temp + u'/') && file.endsWith(extension), qPrintable(file));
        QFile preview(file);
        QVERIFY(preview.open(QIODevice::ReadOnly));
        // The file holds the text in Windows-1252 followed by CRLF.
        QCOMPARE(preview.readAll(), platform::toWindows1252(text) + "\r\n");
    }

    void defaultOpensWithTheDesktopHandler()
    {
        UrlRecorder recorder;
        // Default goes through QDesktopServices::openUrl, which Qt hands to the handler registered
        // for the "file" scheme.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        open(QStringLiteral("Text"), root.filePath(QStringLiteral("empty")));
        action(*editor, "mnuAnsichtBrowse_1")->trigger();
        // Unregistered at once, so later tests reach the real desktop again. The call was
        // synchronous, which is why the count is already 1.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(recorder.opened.size(), 1);
        const QString file = recorder.opened.first().toLocalFile();
        QVERIFY2(file.startsWith(temp + u'/') && file.endsWith(QStringLiteral(".txt")), qPrintable(file));
        QVERIFY(QFile::exists(file));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_preview)
#include "tst_preview.moc"
