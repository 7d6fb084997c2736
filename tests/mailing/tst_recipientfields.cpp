#include "ControlLookup.h"
#include "FileChooserRecorder.h"
#include "GuiTestMain.h"
#include "ListFileTools.h"
#include "MessageBoxRecorder.h"
#include "address/RecipientFile.h"
#include "mailing/RecipientPage.h"
#include "mailing/frmMain.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

using platform::BoxAnswer;

// Recipient lists with fields through the real list page: its open, sort, duplicate, remove
// and save commands, dropped text, and the names it shows.
class tst_recipientfields : public QObject {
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
    // Each entry as "text|value|value…", as many values as the list has names.
    QStringList rows() const
    {
        QStringList result;
        const QList<QStringList> values = page()->fieldValues();
        for (int row = 0; row < list()->count(); ++row)
            result << (QStringList{list()->item(row)->text()} + values.value(row)).join(QLatin1Char('|'));
        return result;
    }
    void open(const QString &path)
    {
        FileChooserRecorder chooser;
        chooser.queuePath(path);
        control("cmdEmpfängeröffnen")->click();
    }
    void save(const QString &path)
    {
        FileChooserRecorder chooser;
        chooser.queuePath(path);
        control("cmdEmpfängerSpeichern")->click();
    }
    void dropText(const QString &text)
    {
        QMimeData data;
        data.setText(text);
        QWidget *viewport = list()->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }

private slots:
    void initTestCase()
    {
        m_window = std::make_unique<frmMain>();
        m_window->TabDaten()->setCurrentWidget(page());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void init()
    {
        control("cmdEmpfängerEntfernenAlle")->click();
        page()->setRecipientsChanged(false);
    }
    void cleanupTestCase() { m_window.reset(); }

    // Load, sort A-Z, remove duplicates, save, load again.
    void loadSortDeduplicateSaveLoad_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("tidied"); // after sorting and removing duplicates
        QTest::addColumn<QByteArray>("saved");

        QTest::addRow("header, ';'")
            << QByteArray(
                   "E-Mail;Anrede;Vorname\r\nzora@x.de;Frau;Zora\r\nanna@x.de;Frau;Anna\r\nBert@y.de;Herr;Bert\r\n")
            << QStringList{"Anrede", "Vorname"}
            << QStringList{"zora@x.de|Frau|Zora", "anna@x.de|Frau|Anna", "Bert@y.de|Herr|Bert"}
            << QStringList{"anna@x.de|Frau|Anna", "bert@y.de|Herr|Bert", "zora@x.de|Frau|Zora"}
            << QByteArray(
                   "E-Mail;Anrede;Vorname\r\nanna@x.de;Frau;Anna\r\nbert@y.de;Herr;Bert\r\nzora@x.de;Frau;Zora\r\n");
        QTest::addRow("tab, no header, byte-order mark")
            << QByteArray("\xEF\xBB\xBFzora@x.de\tZ\xC3\xB6\x65\r\nanna@x.de\tAnna\r\n") << QStringList{"Feld2"}
            << QStringList{"zora@x.de|Zöe", "anna@x.de|Anna"} << QStringList{"anna@x.de|Anna", "zora@x.de|Zöe"}
            << QByteArray("E-Mail\tFeld2\r\nanna@x.de\tAnna\r\nzora@x.de\tZ\xF6\x65\r\n");
        QTest::addRow("quoted separator and doubled quotes, address column last")
            << QByteArray("Name;E-Mail\r\n\"Der \"\"Chef\"\"\";chef@x.de\r\n\"M\xFCller; Anna\";anna@x.de\r\n")
            << QStringList{"Name"} << QStringList{"chef@x.de|Der \"Chef\"", "anna@x.de|Müller; Anna"}
            << QStringList{"anna@x.de|Müller; Anna", "chef@x.de|Der \"Chef\""}
            << QByteArray("Name;E-Mail\r\n\"M\xFCller; Anna\";anna@x.de\r\n\"Der \"\"Chef\"\"\";chef@x.de\r\n");
        QTest::addRow("duplicates with different fields: the first stays")
            << QByteArray(
                   "E-Mail;Vorname\r\nanna@x.de;Anna\r\nbert@y.de;Bert\r\nANNA@x.de;Annette\r\nanna@x.de;Anke\r\n")
            << QStringList{"Vorname"}
            << QStringList{"anna@x.de|Anna", "bert@y.de|Bert", "ANNA@x.de|Annette", "anna@x.de|Anke"}
            << QStringList{"anna@x.de|Anna", "bert@y.de|Bert"}
            << QByteArray("E-Mail;Vorname\r\nanna@x.de;Anna\r\nbert@y.de;Bert\r\n");
        QTest::addRow("an entry without fields")
            << QByteArray("E-Mail;Vorname\r\nbert@y.de\r\nanna@x.de;Anna\r\n") << QStringList{"Vorname"}
            << QStringList{"bert@y.de|", "anna@x.de|Anna"} << QStringList{"anna@x.de|Anna", "bert@y.de|"}
            << QByteArray("E-Mail;Vorname\r\nanna@x.de;Anna\r\nbert@y.de;\r\n");
        QTest::addRow("bare addresses, saved as always")
            << QByteArray("zora@x.de\r\n  Anna@x.de\n\tanna@x.de\t\r\n") << QStringList()
            << QStringList{"zora@x.de", "Anna@x.de", "anna@x.de"} << QStringList{"anna@x.de", "zora@x.de"}
            << QByteArray("anna@x.de\r\nzora@x.de\r\n");
    }
    void loadSortDeduplicateSaveLoad()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, tidied);
        QFETCH(QByteArray, saved);
        MessageBoxRecorder boxes;
        open(writeFile(m_dir, QStringLiteral("liste.txt"), file));
        QCOMPARE(page()->fieldNames(), names);
        QCOMPARE(rows(), loaded);
        QCOMPARE(control<QLabel>("lblFelder")->isVisible(), !names.isEmpty());

        control("cmdSortAZ")->click();
        control("cmdDuplikate")->click();
        QCOMPARE(rows(), tidied);
        const QString path = m_dir.filePath(QStringLiteral("gespeichert.adr"));
        save(path);
        QCOMPARE(readFile(path), saved);

        control("cmdEmpfängerEntfernenAlle")->click();
        QCOMPARE(page()->fieldNames(), QStringList());
        open(path);
        QCOMPARE(page()->fieldNames(), names);
        QCOMPARE(rows(), tidied);
        QCOMPARE(boxes.count(), 0);
    }

    void sortingDescendingAndRemovingCarryTheFields()
    {
        open(writeFile(m_dir, QStringLiteral("l.txt"), "E-Mail;Vorname\r\nb@x.de;B\r\nc@x.de;C\r\na@x.de;A\r\n"));
        control("cmdSortZA")->click();
        QCOMPARE(rows(), (QStringList{"c@x.de|C", "b@x.de|B", "a@x.de|A"}));
        list()->setCurrentRow(1);
        control("cmdEmpfängerEntfernen")->click();
        QCOMPARE(rows(), (QStringList{"c@x.de|C", "a@x.de|A"}));
        // An entry edited in the dialog keeps its fields.
        list()->setCurrentRow(0);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(0)).center());
        auto *dialog = m_window->findChild<QWidget *>("frmEmpfaenger");
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("txtAdress")->setText(QStringLiteral("neu@x.de"));
        dialog->findChild<QPushButton *>("OKButton")->click();
        QCOMPARE(rows(), (QStringList{"neu@x.de|C", "a@x.de|A"}));
        QTRY_VERIFY(!m_window->findChild<QWidget *>("frmEmpfaenger"));
        for (int i = 0; i < 2; ++i) {
            list()->setCurrentRow(0);
            control("cmdEmpfängerEntfernen")->click();
        }
        // An emptied list starts afresh: an address added by hand has no fields.
        QVERIFY(page()->fieldNames().isEmpty());
        QVERIFY(control<QLabel>("lblFelder")->isHidden());
    }

    void invalidEntryIsMarkedWithItsFields()
    {
        MessageBoxRecorder boxes;
        open(writeFile(m_dir, QStringLiteral("l.txt"),
                       "E-Mail;Vorname\r\nkaputt;Karl\r\n;Ohne\r\ngut@x.de;Gabi\r\nauch@x.de;Anna\r\n"));
        // One box names both, with the lines they stand on.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("Zeile 2: kaputt")));
        QVERIFY(boxes.last().text.contains(QStringLiteral("Zeile 3:  – ")));
        QCOMPARE(rows(), (QStringList{"-->kaputt|Karl", "-->|Ohne", "gut@x.de|Gabi", "auch@x.de|Anna"}));
        const QString path = m_dir.filePath(QStringLiteral("markiert.adr"));
        save(path);
        QCOMPARE(readFile(path),
                 QByteArray("E-Mail;Vorname\r\n-->kaputt;Karl\r\n-->;Ohne\r\ngut@x.de;Gabi\r\nauch@x.de;Anna\r\n"));
    }

    // A second file appends; fields it brings are added, and values the other file has not
    // stay empty. Nothing of either file is lost.
    void secondFileWithOtherFields()
    {
        MessageBoxRecorder boxes;
        list()->addItem(QStringLiteral("hand@x.de"));
        open(writeFile(m_dir, QStringLiteral("a.txt"), "E-Mail;Vorname;Nachname\r\nanna@x.de;Anna;Arndt\r\n"));
        open(writeFile(m_dir, QStringLiteral("b.txt"), "Anrede\tMail\tVorname\nHerr\tbert@y.de\tBert\n"));
        open(writeFile(m_dir, QStringLiteral("c.txt"), "carl@z.de\r\n"));
        QCOMPARE(page()->fieldNames(), (QStringList{"Vorname", "Nachname", "Anrede"}));
        QCOMPARE(rows(),
                 (QStringList{"hand@x.de|||", "anna@x.de|Anna|Arndt|", "bert@y.de|Bert||Herr", "carl@z.de|||"}));
        QCOMPARE(control<QLabel>("lblFelder")->text(),
                 QStringLiteral("Felder nach der Adresse: Vorname · Nachname · Anrede"));
        const QString path = m_dir.filePath(QStringLiteral("zusammen.adr"));
        save(path);
        QCOMPARE(readFile(path),
                 QByteArray("E-Mail;Vorname;Nachname;Anrede\r\nhand@x.de;;;\r\nanna@x.de;Anna;Arndt;\r\n"
                            "bert@y.de;Bert;;Herr\r\ncarl@z.de;;;\r\n"));
        QCOMPARE(boxes.count(), 0);
    }

    void droppedSpreadsheetCellsAreTakenLikeAFile()
    {
        MessageBoxRecorder boxes;
        dropText(QStringLiteral("E-Mail\tVorname\nanna@x.de\tAnna\nbert@y.de\tBert\n"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rows(), (QStringList{"anna@x.de|Anna", "bert@y.de|Bert"}));
        QVERIFY(page()->RecipientsChanged());

        // Text that is no table is no drop of files: nothing happens.
        dropText(QStringLiteral("carl@z.de; dora@z.de"));
        QCOMPARE(entriesOf(*list()), (QStringList{"anna@x.de", "bert@y.de"}));
        QCOMPARE(boxes.count(), 0);

        // Into a changed list: the questions of a dropped file, then the table.
        boxes.queueAnswer(BoxAnswer::No);  // do not save
        boxes.queueAnswer(BoxAnswer::Yes); // clear first
        dropText(QStringLiteral("carl@z.de;Carl\r\n"));
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(page()->fieldNames(), QStringList{"Feld2"});
        QCOMPARE(rows(), QStringList{"carl@z.de|Carl"});
    }

    void longFieldsScrollTheList()
    {
        list()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        open(writeFile(m_dir, QStringLiteral("l.txt"), "E-Mail;Notiz\r\na@x.de;kurz\r\n"));
        QCOMPARE(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        open(writeFile(m_dir, QStringLiteral("m.txt"), "E-Mail;Notiz\r\nb@x.de;" + QByteArray(200, 'x') + "\r\n"));
        QCOMPARE(list()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_recipientfields)
#include "tst_recipientfields.moc"
