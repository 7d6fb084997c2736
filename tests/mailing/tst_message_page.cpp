#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "Version.h"
#include "WindowTestTools.h"
#include "mailing/frmMain.h"
#include "platform/FileChooser.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

using platform::ChooserAnswer;
using platform::ChooserRequest;

namespace {

// Answers every file dialog with the next queued answer and keeps the requests.
class ChooserRecorder {
public:
    ChooserRecorder()
    {
        m_previous = platform::setFileChooserHandler([this](const ChooserRequest &request) {
            requests << request;
            return answers.isEmpty() ? ChooserAnswer::cancelled() : answers.takeFirst();
        });
    }
    ~ChooserRecorder() { platform::setFileChooserHandler(m_previous); }
    ChooserRecorder(const ChooserRecorder &) = delete;
    ChooserRecorder &operator=(const ChooserRecorder &) = delete;

    QList<ChooserAnswer> answers;
    QList<ChooserRequest> requests;

private:
    platform::ChooserHandler m_previous;
};

// Drags the files onto the widget and drops them there, as a file manager does.
bool dropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint point(5, 5);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        qFatal("pdftotext is missing (Debian package poppler-utils)");
    QProcess process;
    process.start(tool, {path, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The message and attachment pages as the user works with them.
class tst_message_page : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;
    QTemporaryDir m_temp;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    struct Window {
        frmMain window;
        QPlainTextEdit *txtMsg = window.findChild<QPlainTextEdit *>("txtMsg");
        QPushButton *open = window.findChild<QPushButton *>("cmdNachrichtöffnen");
        QPushButton *save = window.findChild<QPushButton *>("cmdNachrichtspeichern");
        QPushButton *pdf = window.findChild<QPushButton *>("cmdPDF");
        QListWidget *attachments = window.findChild<QListWidget *>("lstAnlagen");
        QPushButton *add = window.findChild<QPushButton *>("cmdAnlageHinzufügen");
        QPushButton *remove = window.findChild<QPushButton *>("cmdAnlageLöschen");
        QPushButton *clear = window.findChild<QPushButton *>("cmdAnlagenClear");

        QStringList entries() const
        {
            QStringList texts;
            for (int i = 0; i < attachments->count(); ++i)
                texts << attachments->item(i)->text();
            return texts;
        }
    };

private slots:
    // Attachments are kept with the settings: each test starts with none.
    void init() { windowtest::store("Anlagen", QString()); }

    void initTestCase()
    {
        // Temporary files of the PDF command land here, so the test can see they are gone.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        QCOMPARE(QDir::tempPath(), m_temp.path());
    }

    void openMessageFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("loads");
        QTest::addRow("65000 bytes open") << 65000 << true;
        QTest::addRow("65001 bytes are too big") << 65001 << false;
    }
    void openMessageFile()
    {
        QFETCH(int, size);
        QFETCH(bool, loads);
        QByteArray bytes = "Gr\xFC\xDF"
                           "e\r\nZeile 2\r\n";
        bytes += QByteArray(size - bytes.size(), 'x');
        const QString path = writeFile(QStringLiteral("brief.txt"), bytes);

        Window w;
        w.txtMsg->setPlainText(QStringLiteral("vorher"));
        ChooserRecorder chooser;
        chooser.answers << ChooserAnswer::path(path);
        MessageBoxRecorder boxes;
        w.open->click();

        QCOMPARE(chooser.requests.size(), 1);
        const ChooserRequest &request = chooser.requests.first();
        QCOMPARE(request.kind, platform::ChooserKind::Open);
        QCOMPARE(request.title, QStringLiteral("Nachrichten-Datei öffnen"));
        QCOMPARE(request.initialDir, platform::ProgramFolder());
        QCOMPARE(request.fileName, QStringLiteral("StandardNachricht.txt"));
        QCOMPARE(request.defaultExt, QStringLiteral("TXT"));
        QCOMPARE(request.flags, 0x1804u);
        QCOMPARE(request.owner, &w.window);
        QCOMPARE(request.filters, (QList<platform::ChooserFilter>{{"Text-Dateien", "*.txt"}}));
        if (loads) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(w.txtMsg->toPlainText(), QStringLiteral("Grüße\nZeile 2\n") + QString(size - 16, u'x'));
            QVERIFY(!w.save->isEnabled());
            QVERIFY(w.pdf->isEnabled());
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("Die Datei ist zu groß."));
            QCOMPARE(boxes.last().title, QStringLiteral("Brevanto"));
            QCOMPARE(boxes.last().icon, platform::BoxIcon::None);
            QCOMPARE(w.txtMsg->toPlainText(), QStringLiteral("vorher"));
        }
    }

    void openCancelledChangesNothing()
    {
        Window w;
        w.txtMsg->setPlainText(QStringLiteral("bleibt"));
        ChooserRecorder chooser;
        MessageBoxRecorder boxes;
        w.open->click();
        QCOMPARE(chooser.requests.size(), 1);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(w.txtMsg->toPlainText(), QStringLiteral("bleibt"));
    }

    void saveAndOpenAgain()
    {
        const QString path = m_files.filePath(QStringLiteral("gespeichert.txt"));
        Window w;
        w.txtMsg->setPlainText(QStringLiteral("Grüße\nzweite Zeile €"));
        ChooserRecorder chooser;
        chooser.answers << ChooserAnswer::path(path) << ChooserAnswer::path(path);
        w.save->setEnabled(true);
        w.save->click();

        const ChooserRequest &request = chooser.requests.first();
        QCOMPARE(request.kind, platform::ChooserKind::Save);
        QCOMPARE(request.title, QStringLiteral("Nachrichten-Text speichern"));
        QCOMPARE(request.initialDir, platform::ProgramFolder());
        QCOMPARE(request.fileName, QStringLiteral("StandardNachricht.txt"));
        QCOMPARE(request.defaultExt, QStringLiteral("TXT"));
        QCOMPARE(request.owner, nullptr);
        QCOMPARE(readAll(path), QByteArray("Gr\xFC\xDF"
                                           "e\r\nzweite Zeile \x80\r\n"));

        w.open->click();
        QCOMPARE(w.txtMsg->toPlainText(), QStringLiteral("Grüße\nzweite Zeile €\n"));
    }

    void saveFailureIsReported()
    {
        const QString path = m_files.filePath(QStringLiteral("fehlt/gespeichert.txt"));
        Window w;
        w.txtMsg->setPlainText(QStringLiteral("Text"));
        ChooserRecorder chooser;
        chooser.answers << ChooserAnswer::path(path);
        MessageBoxRecorder boxes;
        w.save->setEnabled(true);
        w.save->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(path));
        QCOMPARE(boxes.last().title, QStringLiteral("Brevanto"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QVERIFY(!QFile::exists(path));
    }

    // The save button judges the text before the key; the PDF button the text after it.
    void buttonsFollowTheText()
    {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(!w.save->isEnabled());
        QVERIFY(!w.pdf->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_A);
        QVERIFY(!w.save->isEnabled());
        QVERIFY(w.pdf->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_B);
        QVERIFY(w.save->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_Backspace);
        QTest::keyClick(w.txtMsg, Qt::Key_Backspace);
        QVERIFY(w.save->isEnabled());
        QVERIFY(!w.pdf->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_Space);
        QVERIFY(!w.save->isEnabled());
        QVERIFY(!w.pdf->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_X);
        QVERIFY(!w.save->isEnabled());
        QTest::keyClick(w.txtMsg, Qt::Key_Y);
        QVERIFY(w.save->isEnabled());
    }

    void dropOnMessage()
    {
        const QString big = writeFile(QStringLiteral("GROSS.TXT"), QByteArray(70000, 'g'));
        const QString pdf = writeFile(QStringLiteral("anlage.pdf"), "%PDF");
        const QString missing = m_files.filePath(QStringLiteral("fehlt.txt"));
        Window w;
        QWidget *target = w.txtMsg->viewport();
        MessageBoxRecorder boxes;

        QVERIFY(dropFiles(target, {pdf, big}));
        QCOMPARE(w.txtMsg->toPlainText(), QString());
        QVERIFY(dropFiles(target, {big, pdf}));
        QCOMPARE(w.txtMsg->toPlainText(), QString(70000, u'g'));
        QCOMPARE(boxes.count(), 0);

        QVERIFY(dropFiles(target, {missing}));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Datei kann nicht geöffnet werden: ") + missing);
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QCOMPARE(w.txtMsg->toPlainText(), QString(70000, u'g'));
    }

    void addAttachments()
    {
        Window w;
        ChooserRecorder chooser;
        chooser.answers << ChooserAnswer::several(m_files.path(), {"b.dat", "a.dat"})
                        << ChooserAnswer::path(m_files.filePath("a.dat"));
        w.add->click();
        const ChooserRequest &request = chooser.requests.first();
        QCOMPARE(request.title, QStringLiteral("Anlage hinzufügen"));
        QCOMPARE(request.flags, 0x1804u | platform::ChooserFlag::AllowMultiSelect | platform::ChooserFlag::Explorer);
        QCOMPARE(request.filters, (QList<platform::ChooserFilter>{{"Alle-Dateien", "*.*"}}));
        QCOMPARE(request.owner, &w.window);
        QCOMPARE(w.entries(), QStringList({m_files.filePath("a.dat"), m_files.filePath("b.dat")}));

        w.add->click();
        QCOMPARE(w.entries().count(m_files.filePath("a.dat")), 2);
        w.add->click(); // cancelled
        QCOMPARE(w.attachments->count(), 3);
        w.clear->click();
        QCOMPARE(w.attachments->count(), 0);
    }

    void removeSelected()
    {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.attachments->addItems({"/c", "/a", "/b"});
        QVERIFY(!w.remove->isEnabled());
        QTest::mouseClick(w.attachments->viewport(), Qt::LeftButton, {},
                          w.attachments->visualItemRect(w.attachments->item(1)).center());
        QVERIFY(w.remove->isEnabled());

        w.remove->click();
        QCOMPARE(w.entries(), QStringList({"/a", "/c"}));
        QCOMPARE(w.attachments->currentItem()->text(), QStringLiteral("/c"));
        QVERIFY(w.remove->isEnabled());
        w.remove->click();
        QCOMPARE(w.attachments->currentItem()->text(), QStringLiteral("/a"));
        w.remove->click();
        QCOMPARE(w.attachments->count(), 0);
        QVERIFY(!w.remove->isEnabled());

        w.attachments->addItem("/d");
        w.remove->setEnabled(true);
        w.remove->click(); // nothing selected
        QCOMPARE(w.attachments->count(), 1);
        QVERIFY(!w.remove->isEnabled());
    }

    void dropOnAttachmentsAndTooltip()
    {
        Window w;
        w.window.findChild<QTabWidget *>("TabDaten")->setCurrentIndex(1);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(dropFiles(w.attachments->viewport(), {"/z/nicht-da.bin", "/y/zwei", "/y/zwei"}));
        QCOMPARE(w.entries(), QStringList({"/y/zwei", "/y/zwei", "/z/nicht-da.bin"}));

        QWidget *viewport = w.attachments->viewport();
        const auto moveTo = [viewport](int y) {
            QMouseEvent move(QEvent::MouseMove, QPointF(5, y), viewport->mapToGlobal(QPointF(5, y)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        };
        moveTo(w.attachments->visualItemRect(w.attachments->item(2)).center().y());
        QCOMPARE(w.attachments->toolTip(), QStringLiteral("/z/nicht-da.bin"));
        moveTo(viewport->height() - 2);
        QCOMPARE(w.attachments->toolTip(), QString());
    }

    void pdfAttachedOnce()
    {
        Window w;
        w.window.findChild<QLineEdit *>("txtSubject")->setText(QStringLiteral("Betreff (neu"));
        w.window.findChild<QLineEdit *>("txtFromName")->setText(QStringLiteral("Anna"));
        w.txtMsg->setPlainText(QStringLiteral("Hallo\nWelt"));
        MessageBoxRecorder boxes;
        w.pdf->click();
        w.pdf->click();
        QCOMPARE(boxes.count(), 0);
        const QString pdf = QDir(platform::ProgramFolder()).filePath(QStringLiteral("nachricht.pdf"));
        QCOMPARE(w.entries(), QStringList{pdf});
        const QByteArray bytes = readAll(pdf);
        QVERIFY(bytes.contains("/Author (Anna)\r"));
        QVERIFY(bytes.contains("/Title (Betreff \\(neu)\r"));
        QVERIFY(bytes.contains("/Creator (Brevanto " BREVANTO_VERSION ")\r"));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Hallo")) && text.contains(QStringLiteral("Welt")), qPrintable(text));
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Files), QStringList());
    }

    void pdfOfHtml_data()
    {
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("shown");
        QTest::addRow("answered No: the source") << false << "<p>Hallo <b>Welt</b>";
        QTest::addRow("answered Yes: plain text") << true << "Hallo Welt";
    }
    void pdfOfHtml()
    {
        QFETCH(bool, convert);
        QFETCH(QString, shown);
        Window w;
        w.txtMsg->setPlainText(QStringLiteral("<html><BODY>\n<p>Hallo <b>Welt</b></body></html>"));
        MessageBoxRecorder boxes(convert ? platform::BoxAnswer::Yes : platform::BoxAnswer::No);
        w.pdf->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Der Nachrichtentext enthält HTML-Elemente!! Soll versucht werden, "
                                                   "für die PDF-Datei den Nachrichtentext zu reinem Plain-Text "
                                                   "umzuformatieren?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Dezu2ZEZ"));
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::YesNo);
        const QString text = pdfText(QDir(platform::ProgramFolder()).filePath(QStringLiteral("nachricht.pdf")));
        QVERIFY2(text.contains(shown), qPrintable(text));
        QCOMPARE(text.contains(u'<'), !convert);
    }

    void failedPdfAddsNothing()
    {
        const QString pdf = QDir(platform::ProgramFolder()).filePath(QStringLiteral("nachricht.pdf"));
        QFile::remove(pdf);
        QVERIFY(QDir().mkpath(pdf + QStringLiteral("/besetzt")));
        Window w;
        w.txtMsg->setPlainText(QStringLiteral("Text"));
        MessageBoxRecorder boxes;
        w.pdf->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QCOMPARE(w.attachments->count(), 0);
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Files), QStringList());
        QVERIFY(QDir(pdf).removeRecursively());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_message_page)
#include "tst_message_page.moc"
