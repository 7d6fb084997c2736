#include "ControlLookup.h"
#include "FileChooserRecorder.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "mailing/RecentLists.h"
#include "mailing/RecipientCommands.h"
#include "mailing/RecipientPage.h"
#include "mailing/frmMain.h"
#include "mailing/frmVorschau.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

using platform::BoxAnswer;
using platform::ChooserKind;

namespace {

void setRecent(int number, const QString &path)
{
    platform::SaveSetting(platform::kAppName, platform::kSection, QStringLiteral("Empfangerliste_%1").arg(number),
                          path);
}

QString recent(int number)
{
    return platform::GetSetting(platform::kAppName, platform::kSection,
                                QStringLiteral("Empfangerliste_%1").arg(number));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_recipientpage : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<frmMain> m_window;
    QTemporaryDir m_dir;

    template <typename T = QAbstractButton> T *control(const char *name) const
    {
        return ::control<T>(m_window.get(), name);
    }
    QListWidget *list() const { return control<QListWidget>("lstEmpfaenger"); }
    RecipientPage *page() const { return m_window->recipientPage(); }
    QStringList entries() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    void setEntries(const QStringList &texts)
    {
        list()->clear();
        list()->addItems(texts);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return file.fileName();
    }
    void openFile(const QString &path)
    {
        FileChooserRecorder chooser;
        chooser.queuePath(path);
        control("cmdEmpfängeröffnen")->click();
    }
    void dropOnList(QMimeData *data)
    {
        QWidget *viewport = list()->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }

private slots:
    void initTestCase()
    {
        // Numbers 1 and 3 set, 2 empty: the window shows two recent lists, nothing read yet.
        for (int n = 1; n <= 5; ++n)
            setRecent(n, QString());
        setRecent(1, writeFile("eins.adr", "start@x.de\r\n"));
        setRecent(3, m_dir.filePath("drei.adr"));
        m_window = std::make_unique<frmMain>();
        m_window->TabDaten()->setCurrentWidget(page());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *combo = control<QComboBox>("cboRecentFiles");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(0), m_dir.filePath("eins.adr"));
        QCOMPARE(combo->itemText(1), m_dir.filePath("drei.adr"));
        QVERIFY(combo->isEnabled());
        QCOMPARE(list()->count(), 0);
        QVERIFY(!page()->RecipientsChanged());
        QVERIFY(!control("cmdEmpfängerEntfernen")->isEnabled());
    }
    void init()
    {
        list()->clear();
        page()->setRecipientsChanged(false);
    }
    void cleanupTestCase() { m_window.reset(); }

    void openAppendsTrimmedEntries()
    {
        const QString path = writeFile("liste.adr", "\r\n  eins@x.de  \r\n   \r\nzwei@x.de\n\ndrei@x.de");
        setEntries({"vorher@x.de"});
        FileChooserRecorder chooser;
        chooser.queuePath(path);
        control("cmdEmpfängeröffnen")->click();
        const platform::ChooserRequest &request = chooser.last();
        QCOMPARE(request.kind, ChooserKind::Open);
        QCOMPARE(request.title, QStringLiteral("Adress-Datei öffnen"));
        QCOMPARE(request.flags, 0x1804u);
        QCOMPARE(request.defaultExt, QStringLiteral("ADR"));
        QCOMPARE(request.initialDir, platform::ProgramFolder());
        QCOMPARE(request.owner, m_window.get());
        QCOMPARE(request.filters.size(), 4);
        QCOMPARE(request.filters.at(1).description, QStringLiteral("Ascii-Dateien"));
        QCOMPARE(request.filters.at(3), (platform::ChooserFilter{"CSV-Dateien", "*.csv"}));
        QCOMPARE(entries(), (QStringList{"vorher@x.de", "eins@x.de", "zwei@x.de", "drei@x.de"}));
        QVERIFY(!page()->RecipientsChanged());
        QCOMPARE(list()->width(), 345);
        QVERIFY(control("cmdEmpfängerhinzufügen")->hasFocus());
    }

    void openingTwiceAppendsTwiceAndKeepsThePathOnce()
    {
        const QString path = writeFile("zweimal.adr", "a@x.de\r\n");
        openFile(path);
        auto *combo = control<QComboBox>("cboRecentFiles");
        QCOMPARE(combo->itemText(0), path);
        const int shown = combo->count();
        openFile(path);
        QCOMPARE(entries(), (QStringList{"a@x.de", "a@x.de"}));
        QCOMPARE(recent(1), path);
        QVERIFY(recent(2) != path);
        QCOMPARE(combo->count(), shown);
        QCOMPARE(combo->findText(path), 0);
    }

    // A wrong file is one answer: refused whole when it is no list at all, otherwise its
    // refused entries are marked and listed together with their lines.
    void openAnswersOnceForAWrongFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");

        QByteArray fifty;
        for (int line = 1; line <= 50; ++line)
            fifty += line == 7    ? "ohne-at.de\r\n"
                     : line == 20 ? "zwei@@x.de\r\n"
                     : line == 41 ? "anna@verein.example\r\n"
                                  : "m" + QByteArray::number(line) + "@x.de\r\n";
        QTest::addRow("3 bad lines among 50")
            << fifty << 50 << 3
            << QStringList{"sind 3 Einträge keine gültigen E-Mail-Adressen", "Zeile 7: ohne-at.de – ",
                           "Zeile 20: zwei@@x.de – ", "Zeile 41: anna@verein.example – Die Domain „verein.example“"}
            << QStringList{"weitere"};
        QByteArray many;
        for (int line = 1; line <= 60; ++line)
            many += line <= 25 ? "kaputt" + QByteArray::number(line) + "\r\n"
                               : "m" + QByteArray::number(line) + "@x.de\r\n";
        QTest::addRow("25 bad lines among 60")
            << many << 60 << 25 << QStringList{"sind 25 Einträge", "Zeile 20: kaputt20", "und 5 weitere"}
            << QStringList{"Zeile 21:"};
        QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 24);
        for (int chunk = 0; chunk < 100; ++chunk)
            png += QByteArray("\0\x12\xff\r\nIDAT\x01\x02\n", 14);
        QTest::addRow("binary file") << png << 0 << 0 << QStringList{"wird nicht eingelesen", "Binärdaten"}
                                     << QStringList{"Zeile"};
        QTest::addRow("mostly not addresses")
            << QByteArray("Liebe Mitglieder,\r\nanbei die Liste.\r\nanna@x.de\r\nGruss\r\n") << 0 << 0
            << QStringList{"wird nicht eingelesen", "3 von 4 Einträgen"} << QStringList{};
    }
    void openAnswersOnceForAWrongFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, entries);
        QFETCH(int, marked);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        setEntries({"vorher@x.de"});
        MessageBoxRecorder boxes;
        const QString path = writeFile("liste.txt", bytes);
        openFile(path);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(path), qPrintable(boxes.last().text));
        for (const QString &text : shown)
            QVERIFY2(boxes.last().text.contains(text), qPrintable(text + " in " + boxes.last().text));
        for (const QString &text : notShown)
            QVERIFY2(!boxes.last().text.contains(text), qPrintable(text));
        QCOMPARE(list()->count(), 1 + entries);
        QCOMPARE(this->entries().filter("-->").size(), marked);
    }

    void countShowsRecipientsAndInvalidOnes()
    {
        auto *count = control<QLabel>("lblAnzahl");
        QTRY_COMPARE(count->text(), QStringLiteral("0 Empfänger"));
        setEntries({"a@x.de", "-->b@x", "anna@verein.example"});
        QTRY_COMPARE(count->text(), QStringLiteral("3 Empfänger, davon 2 ungültig"));
        QStringList many;
        for (int i = 0; i < 1234; ++i)
            many << QStringLiteral("m%1@x.de").arg(i);
        setEntries(many);
        QTRY_COMPARE(count->text(), QStringLiteral("1.234 Empfänger"));
    }

    void openCancelledOrUnreadable()
    {
        MessageBoxRecorder boxes;
        FileChooserRecorder chooser;
        chooser.queueCancel();
        control("cmdEmpfängeröffnen")->click();
        QCOMPARE(list()->count(), 0);
        QCOMPARE(boxes.count(), 0);
        openFile(m_dir.filePath("fehlt.adr"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Beim Lesen der Datei traten Probleme auf!"));
        QCOMPARE(boxes.last().title, QStringLiteral("Brevanto"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
    }

    // One box that says where and why; no address box, and the list as it was.
    void openRefusesATableThatCannotBeReadWhole()
    {
        setEntries({"vorher@x.de"});
        const QString path = writeFile("export.csv", "E-Mail;Vorname\r\nanna@x.de;Anna\r\nkaputt;\"Carla;Cramer\r\n");
        MessageBoxRecorder boxes;
        openFile(path);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Die Datei: ") + path +
                                        QStringLiteral(" wird nicht eingelesen, die Liste bleibt, wie sie war.\n\n"
                                                       "Zeile 3: Ein Anführungszeichen wird bis zum Dateiende nicht "
                                                       "geschlossen."));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QCOMPARE(entries(), QStringList{"vorher@x.de"});
        QVERIFY(page()->fieldNames().isEmpty());
    }

    void saveWritesMarksAndReadingMarksAgain()
    {
        setEntries({"gut@x.de", "-->schlecht"});
        page()->setRecipientsChanged(true);
        const QString path = m_dir.filePath("gespeichert.adr");
        {
            FileChooserRecorder chooser;
            chooser.queuePath(path);
            control("cmdEmpfängerSpeichern")->click();
            const platform::ChooserRequest &request = chooser.last();
            QCOMPARE(request.kind, ChooserKind::Save);
            QCOMPARE(request.title, QStringLiteral("Adress-Datei speichern"));
            QCOMPARE(request.fileName, QStringLiteral("Brevanto.adr"));
            QCOMPARE(request.flags, 0x806u);
            QCOMPARE(request.owner, nullptr);
        }
        QCOMPARE(readFile(path), QByteArray("gut@x.de\r\n-->schlecht\r\n"));
        QVERIFY(!page()->RecipientsChanged());
        list()->clear();
        MessageBoxRecorder boxes;
        openFile(path);
        QCOMPARE(entries(), (QStringList{"gut@x.de", "-->-->schlecht"}));
    }

    void saveCancelledKeepsTheFlagFailedSaveClearsIt()
    {
        setEntries({"a@x.de"});
        page()->setRecipientsChanged(true);
        {
            FileChooserRecorder chooser;
            chooser.queueCancel();
            control("cmdEmpfängerSpeichern")->click();
        }
        QVERIFY(page()->RecipientsChanged());
        MessageBoxRecorder boxes;
        FileChooserRecorder chooser;
        chooser.queuePath(m_dir.filePath("kein/ordner.adr"));
        control("cmdEmpfängerSpeichern")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("Beim Speichern der Datei traten Probleme auf!"));
        QVERIFY(!page()->RecipientsChanged());
    }

    void recentListWithChangesAnsweredYesSavesInstead()
    {
        writeFile("eins.adr", "neu@x.de\r\n");
        setEntries({"alt@x.de"});
        page()->setRecipientsChanged(true);
        MessageBoxRecorder boxes;
        boxes.queueAnswer(BoxAnswer::Yes);
        FileChooserRecorder chooser;
        chooser.queueCancel();
        auto *combo = control<QComboBox>("cboRecentFiles");
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Änderungen speichern"));
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::YesNo);
        QCOMPARE(chooser.count(), 1);
        QCOMPARE(chooser.last().kind, ChooserKind::Save);
        QCOMPARE(entries(), QStringList{"alt@x.de"});
    }

    void recentListAnsweredNoThenClear()
    {
        writeFile("eins.adr", "neu@x.de\r\n");
        setEntries({"alt@x.de"});
        page()->setRecipientsChanged(true);
        MessageBoxRecorder boxes;
        boxes.queueAnswer(BoxAnswer::No);  // do not save
        boxes.queueAnswer(BoxAnswer::Yes); // clear first
        auto *combo = control<QComboBox>("cboRecentFiles");
        // Files opened by earlier tests went to the top of the recent lists.
        recipients::AddRecentList(m_dir.filePath("drei.adr"));
        recipients::AddRecentList(m_dir.filePath("eins.adr"));
        recipients::LoadRecentLists(combo);
        combo->setCurrentIndex(combo->findText(m_dir.filePath("eins.adr")));
        emit combo->activated(combo->currentIndex());
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("Soll die Liste der Empfänger vorher gelöscht werden?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Liste löschen"));
        QCOMPARE(entries(), QStringList{"neu@x.de"});
        QVERIFY(page()->RecipientsChanged());
        // A missing recent file: its box, the list as it was.
        page()->setRecipientsChanged(false);
        combo->setCurrentIndex(combo->findText(m_dir.filePath("drei.adr")));
        boxes.queueAnswer(BoxAnswer::No);
        emit combo->activated(combo->currentIndex());
        QCOMPARE(boxes.last().text, QStringLiteral("Beim Lesen der Datei traten Probleme auf!"));
        QCOMPARE(entries(), QStringList{"neu@x.de"});
        QVERIFY(!page()->RecipientsChanged());
    }

    void droppedTextFileReadOthersRefused()
    {
        const QString text = writeFile("liste.TXT", "a@x.de\r\n");
        const QString other = writeFile("liste.asc", "b@x.de\r\n");
        const QString address = writeFile("liste.Adr", "c@x.de\r\n");
        const QString spreadsheet = writeFile("liste.csv", "d@x.de\r\n");
        MessageBoxRecorder boxes;
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(other), QUrl::fromLocalFile(address),
                       QUrl::fromLocalFile(spreadsheet)});
        dropOnList(&files);
        QCOMPARE(entries(), (QStringList{"a@x.de", "c@x.de", "d@x.de"}));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Die Datei: ") + other +
                                        QStringLiteral(" wird nicht eingelesen, da nur TXT-, ADR- bzw. CSV-Dateien "
                                                       "akzeptiert werden!"));
        QVERIFY(page()->RecipientsChanged());

        // A drop of plain text is not a drop of files.
        QMimeData words;
        words.setText(QStringLiteral("a@x.de"));
        dropOnList(&words);
        QCOMPARE(list()->count(), 3);
        QCOMPARE(boxes.count(), 1);

        // A dropped file that cannot be read names itself.
        boxes.queueAnswer(BoxAnswer::No); // do not save
        boxes.queueAnswer(BoxAnswer::No); // do not clear
        QMimeData missing;
        missing.setUrls({QUrl::fromLocalFile(m_dir.filePath("weg.txt"))});
        dropOnList(&missing);
        QCOMPARE(boxes.last().text, QStringLiteral("Beim Lesen der Datei: ") + m_dir.filePath("weg.txt") +
                                        QStringLiteral(" traten Probleme auf!"));
    }

    void sortBothWays()
    {
        setEntries({"b", "A", "c"});
        control("cmdSortAZ")->click();
        QCOMPARE(entries(), (QStringList{"A", "b", "c"}));
        QVERIFY(page()->RecipientsChanged());
        control("cmdSortZA")->click();
        QCOMPARE(entries(), (QStringList{"c", "b", "A"}));
        page()->setRecipientsChanged(false);
        list()->clear();
        control("cmdSortAZ")->click();
        QVERIFY(!page()->RecipientsChanged());
    }

    void duplicatesDifferingInCase()
    {
        setEntries({"Max@X.de", "max@x.DE", "MAX@X.DE", "-->Anna"});
        control("cmdDuplikate")->click();
        QCOMPARE(entries(), (QStringList{"max@x.de", "-->anna"}));
        QVERIFY(page()->RecipientsChanged());
    }

    void removeTheLastAndTheOnlyEntry()
    {
        setEntries({"a@x.de", "b@x.de", "c@x.de"});
        auto *remove = control("cmdEmpfängerEntfernen");
        list()->setCurrentRow(2);
        QVERIFY(remove->isEnabled());
        remove->click();
        QCOMPARE(entries(), (QStringList{"a@x.de", "b@x.de"}));
        QCOMPARE(list()->currentRow(), 1);
        QVERIFY(remove->isEnabled());
        QVERIFY(page()->RecipientsChanged());

        setEntries({"allein@x.de"});
        list()->setCurrentRow(0);
        remove->click();
        QCOMPARE(list()->count(), 0);
        QVERIFY(list()->selectedItems().isEmpty());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(list()->width(), 385);
    }

    void removeAllKeepsTheFlag()
    {
        setEntries({"a@x.de", "b@x.de"});
        control("cmdEmpfängerEntfernenAlle")->click();
        QCOMPARE(list()->count(), 0);
        QVERIFY(!page()->RecipientsChanged());
    }

    void addDialogChecksTheAddress()
    {
        setEntries({"a@x.de"});
        MessageBoxRecorder boxes;
        QStringList captions;
        bool focusInField = false;
        bool stayedOpen = false;
        // Everything is recorded and the dialog always closed, so a fault cannot hang the test.
        QTimer::singleShot(0, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            captions << dialog->windowTitle();
            auto *field = dialog->findChild<QLineEdit *>("txtAdress");
            focusInField = QTest::qWaitFor([field] { return field->hasFocus(); }, 2000);
            QTest::keyClicks(field, "  falsch  ");
            dialog->findChild<QPushButton *>("OKButton")->click();
            stayedOpen = dialog->isVisible();
            field->setText("  neu@x.de ");
            dialog->findChild<QPushButton *>("OKButton")->click();
            if (dialog->isVisible())
                dialog->findChild<QPushButton *>("CancelButton")->click();
        });
        control("cmdEmpfängerhinzufügen")->click();
        QCOMPARE(captions, QStringList{"Empfänger hinzufügen"});
        QVERIFY(focusInField);
        QVERIFY(stayedOpen); // an invalid address keeps it open
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(entries(), (QStringList{"a@x.de", "neu@x.de"}));
        QVERIFY(page()->RecipientsChanged());
        QCOMPARE(list()->width(), 345);

        page()->setRecipientsChanged(false);
        QTimer::singleShot(
            0, this, [] { QApplication::activeModalWidget()->findChild<QPushButton *>("CancelButton")->click(); });
        control("cmdEmpfängerhinzufügen")->click();
        QCOMPARE(list()->count(), 2);
        QVERIFY(page()->RecipientsChanged());
    }

    void doubleClickEditsTheSelectedEntry()
    {
        setEntries({"a@x.de", "-->b@x", "c@x.de"});
        list()->setCurrentRow(1);
        const QPoint onEntry = list()->visualItemRect(list()->item(1)).center();
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, onEntry);
        QVERIFY(page()->RecipientsChanged());
        auto *dialog = m_window->findChild<QWidget *>("frmEmpfaenger");
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Empfänger ändern"));
        auto *field = dialog->findChild<QLineEdit *>("txtAdress");
        QCOMPARE(field->text(), QStringLiteral("-->b@x"));
        field->setText("b@x.de");
        dialog->findChild<QPushButton *>("OKButton")->click();
        QCOMPARE(entries(), (QStringList{"a@x.de", "b@x.de", "c@x.de"}));
        QTRY_VERIFY(!m_window->findChild<QWidget *>("frmEmpfaenger"));
    }

    // The dialog changes the entry it was opened for, whatever is selected by then, and
    // nothing when that entry is gone.
    void editChangesOnlyItsOwnEntry()
    {
        for (const bool removed : {false, true}) {
            setEntries({"a@x.de", "b@x.de", "c@x.de"});
            list()->setCurrentRow(0);
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                               list()->visualItemRect(list()->item(0)).center());
            QPointer<QWidget> dialog = m_window->findChild<QWidget *>("frmEmpfaenger");
            QVERIFY(dialog);
            list()->setCurrentRow(2);
            if (removed)
                delete list()->takeItem(0);
            MessageBoxRecorder boxes;
            dialog->findChild<QLineEdit *>("txtAdress")->setText("neu@x.de");
            dialog->findChild<QPushButton *>("OKButton")->click();
            if (removed) {
                QCOMPARE(entries(), (QStringList{"b@x.de", "c@x.de"}));
                QCOMPARE(boxes.count(), 1);
                QVERIFY(boxes.last().text.contains("nicht mehr in der Liste"));
            } else {
                QCOMPARE(entries(), (QStringList{"neu@x.de", "b@x.de", "c@x.de"}));
                QCOMPARE(boxes.count(), 0);
            }
            QTRY_VERIFY(!dialog);
        }
    }

    void previewShowsTheSelectedRecipientsOwnMail_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownBody");
        QTest::addColumn<QString>("textPart");
        // A line starting with a dot goes out with a second one; the preview shows it as written.
        QTest::addRow("text") << false << QStringLiteral("Liebe(r) {{Vorname}},\n.Punkt am Anfang")
                              << QStringLiteral("Liebe(r) Bört,\n.Punkt am Anfang") << QString();
        QTest::addRow("html with text part") << true << QStringLiteral("<p>Hallo <b>{{Vorname}}</b></p>")
                                             << QStringLiteral("Hallo Bört") << QStringLiteral("Hallo Bört");
    }
    void previewShowsTheSelectedRecipientsOwnMail()
    {
        QFETCH(bool, html);
        QFETCH(QString, message);
        QFETCH(QString, shownBody);
        QFETCH(QString, textPart);
        MessageBoxRecorder boxes;
        openFile(writeFile("felder.txt",
                           "E-Mail;Vorname;Nachname\r\nanna@x.de;Anna;Alt\r\nbert@y.de;B\xc3\xb6rt;Brandt\r\n"));
        control<QLineEdit>("txtFrom")->setText(QStringLiteral("verein@example.org"));
        control<QLineEdit>("txtFromName")->setText(QStringLiteral("Verein"));
        control<QLineEdit>("txtSubject")->setText(QStringLiteral("Hallo {{Vorname}} – Grüße"));
        control<QPlainTextEdit>("txtMsg")->setPlainText(message);
        control<QCheckBox>("ckHtml")->setChecked(html);
        control<QCheckBox>("chkTextteil")->setChecked(true);
        control<QLineEdit>("txtAttach")->setText(writeFile("plan.txt", "Plan"));
        list()->setCurrentRow(1);

        control("cmdVorschau")->click();
        QPointer<frmVorschau> preview = m_window->findChild<frmVorschau *>();
        QVERIFY(preview);
        QVERIFY(preview->isVisible() && !preview->isModal());
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(preview->lblVon()->text(), QStringLiteral("Verein <verein@example.org>"));
        QCOMPARE(preview->lblAn()->text(), QStringLiteral("Bört Brandt <bert@y.de>"));
        QCOMPARE(preview->lblBetreff()->text(), QStringLiteral("Hallo Bört – Grüße"));
        QCOMPARE(preview->txtNachricht()->toPlainText().trimmed(), shownBody);
        QCOMPARE(preview->txtTextteil()->toPlainText().trimmed(), textPart);
        QCOMPARE(preview->lstAnlagen()->count(), 1);
        QCOMPARE(preview->lstAnlagen()->item(0)->text(), QStringLiteral("plan.txt"));
        preview->close();
        QTRY_VERIFY(!preview);
    }
    // A picture the HTML text refers to goes out inline; the preview shows it in its place.
    void previewShowsInlinePictures()
    {
        MessageBoxRecorder boxes;
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = writeFile("bild.png", "");
        QVERIFY(picture.save(path));
        list()->addItem(QStringLiteral("anna@x.de"));
        list()->setCurrentRow(0);
        control<QLineEdit>("txtFrom")->setText(QStringLiteral("verein@example.org"));
        control<QLineEdit>("txtSubject")->setText(QStringLiteral("Bild"));
        control<QPlainTextEdit>("txtMsg")->setPlainText(QStringLiteral("<p><img src=\"bild.png\"></p>"));
        control<QCheckBox>("ckHtml")->setChecked(true);
        control<QLineEdit>("txtAttach")->setText(path);

        control("cmdVorschau")->click();
        QPointer<frmVorschau> preview = m_window->findChild<frmVorschau *>();
        QVERIFY(preview);
        QCOMPARE(boxes.count(), 0);
        const QVariant shown =
            preview->txtNachricht()->document()->resource(QTextDocument::ImageResource, QUrl("cid:bild.png"));
        QCOMPARE(shown.value<QImage>().size(), QSize(4, 3));
        QVERIFY(preview->txtNachricht()->toHtml().contains(QStringLiteral("cid:bild.png")));
        preview->close();
        QTRY_VERIFY(!preview);
    }
    void previewAsksForASelectionFirst()
    {
        MessageBoxRecorder boxes;
        setEntries({QStringLiteral("anna@x.de")});
        list()->setCurrentRow(-1);
        const auto previews = [this] { return m_window->findChildren<frmVorschau *>().size(); };
        const qsizetype before = previews();
        page()->actVorschau()->trigger();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Bitte wählen Sie zuerst einen Empfänger aus."));
        QCOMPARE(previews(), before);
    }
    // A larger window gives the list the room; at the first size it is as laid out.
    void listGrowsWithTheWindow()
    {
        setEntries({"a@x.de"});
        RecipientCommands::RefreshRecipientList(page());
        const QSize first = m_window->size();
        QCOMPARE(list()->width(), 345);
        const int height = list()->height();
        m_window->resize(first + QSize(400, 300));
        QTRY_COMPARE(list()->width(), 745);
        QTRY_VERIFY(list()->height() >= height + 250);
        RecipientCommands::RefreshRecipientList(page());
        QCOMPARE(list()->width(), 745);
        m_window->resize(first);
        QTRY_COMPARE(list()->width(), 345);
        QTRY_COMPARE(list()->height(), height);
    }

    void tooltipShowsTheEntryUnderThePointer()
    {
        setEntries({"erste@x.de", "zweite@x.de"});
        QWidget *viewport = list()->viewport();
        const auto moveTo = [viewport](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        };
        moveTo(list()->visualItemRect(list()->item(1)).center());
        QCOMPARE(list()->toolTip(), QStringLiteral("zweite@x.de"));
        moveTo(QPoint(5, viewport->height() - 2));
        QCOMPARE(list()->toolTip(), QString());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_recipientpage)
#include "tst_recipientpage.moc"
