/*
 * Drives the frmClipboard dialog the way a user would. openWith puts text on the system clipboard
 * or clears it, then opens the dialog for the recipients list of a shown owner. findIn sets the
 * duplicates box and clicks the search button before reading the found list. init gives each test
 * a fresh owner with its recipients list as a child, so deleting the owner in cleanup removes
 * both. Controls are found by object name through control<>, and MessageBoxRecorder captures the
 * boxes the dialog shows.
 */
#include "ControlLookup.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "address/RecipientFile.h"
#include "address/frmClipboard.h"

#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

QStringList entriesOf(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

} // namespace

class tst_frmclipboard : public QObject {
    Q_OBJECT
private:
    QWidget *m_owner = nullptr;
    QListWidget *m_recipients = nullptr;

    frmClipboard *openWith(const QString &clipboardText)
    {
        // A null text clears the clipboard, so the dialog opens with an empty text field, as
        // findButtonFollowsTheText needs.
        if (clipboardText.isNull())
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(clipboardText);
        // Tests that close the dialog through a button watch it through a QPointer; the others
        // delete it themselves.
        auto *dialog = new frmClipboard(m_recipients, m_owner);
        dialog->takeClipboardAndShow();
        return dialog;
    }

    QStringList findIn(frmClipboard *dialog, bool ignoreDuplicates = true)
    {
        control<QCheckBox>(dialog, "chkDoppel")->setChecked(ignoreDuplicates);
        control<QPushButton>(dialog, "cmdHolen")->click();
        return entriesOf(control<QListWidget>(dialog, "lstAdressen"));
    }

private slots:
    void init()
    {
        m_owner = new QWidget;
        m_owner->resize(600, 400);
        m_owner->show();
        m_recipients = new QListWidget(m_owner);
    }
    void cleanup() { delete m_owner; }

    void openingTakesTheClipboardText()
    {
        QPointer<frmClipboard> dialog = openWith(QStringLiteral("Bitte an max@x.de schreiben"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Alle  e-Mail-Adressen aus der Zwischenablage extrahieren"));
        QVERIFY(dialog->isVisible() && !dialog->isModal());
        QCOMPARE(control<QPlainTextEdit>(dialog, "txtClipboard")->toPlainText(),
                 QStringLiteral("Bitte an max@x.de schreiben"));
        QVERIFY(control<QPushButton>(dialog, "cmdHolen")->isEnabled());
        QVERIFY(control<QCheckBox>(dialog, "chkDoppel")->isChecked());
        // Opening takes the text off the clipboard and leaves the clipboard empty.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        control<QPushButton>(dialog, "cmdAbbruch")->click();
        // QTRY_VERIFY keeps processing events while it waits, so a deletion that waits for the
        // event loop gets to run.
        QTRY_VERIFY(dialog.isNull()); // closing releases it
        QCOMPARE(m_recipients->count(), 0);
    }

    void findButtonFollowsTheText()
    {
        frmClipboard *dialog = openWith(QString());
        auto *text = control<QPlainTextEdit>(dialog, "txtClipboard");
        auto *find = control<QPushButton>(dialog, "cmdHolen");
        QVERIFY(!find->isEnabled());
        // Text of blanks only keeps the button disabled, and any non-blank character enables it.
        text->setPlainText(QStringLiteral("   "));
        QVERIFY(!find->isEnabled());
        text->setPlainText(QStringLiteral(" a "));
        QVERIFY(find->isEnabled());
        MessageBoxRecorder boxes;
        text->setPlainText(QString());
        // Emitting clicked directly ignores the disabled state, so the dialog's own empty-text
        // check and its error box are what this reaches.
        QMetaObject::invokeMethod(find, "clicked"); // as a shortcut would, on a disabled button
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Bitte fügen Sie zuerst einen Text aus der Zwischenablage ein!"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        delete dialog;
    }

    void findsAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignoreDuplicates");
        QTest::addColumn<QStringList>("expected");
        const QString link = QStringLiteral("<a href=\"mailto:max@x.de\">max@x.de</a>");
        QTest::addRow("mailto link, duplicates ignored") << link << true << QStringList{"max@x.de"};
        // Without the duplicates box ticked, the link target and the link text each give the
        // address.
        QTest::addRow("mailto link, duplicates kept") << link << false << QStringList{"max@x.de", "max@x.de"};
        QTest::addRow("sentence and list") << QStringLiteral("Schreiben Sie a@x.de, b@y.de oder c@z.de. Danke") << true
                                           << QStringList{"a@x.de", "b@y.de", "c@z.de"};
        QTest::addRow("line ends") << QStringLiteral("eins@x.de\r\nzwei@x.de\nEINS@x.de") << true
                                   << QStringList{"eins@x.de", "zwei@x.de", "EINS@x.de"};
        QTest::addRow("no dot") << QStringLiteral("wir@home und du@dort") << true << QStringList();
    }
    void findsAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, ignoreDuplicates);
        QFETCH(QStringList, expected);
        frmClipboard *dialog = openWith(text);
        QCOMPARE(findIn(dialog, ignoreDuplicates), expected);
        // A second search starts afresh.
        QCOMPARE(findIn(dialog, ignoreDuplicates), expected);
        delete dialog;
    }

    void tickingIgnoreDuplicatesLater()
    {
        frmClipboard *dialog = openWith(QStringLiteral("a@x.de a@x.de b@x.de"));
        QCOMPARE(findIn(dialog, false), (QStringList{"a@x.de", "a@x.de", "b@x.de"}));
        QCOMPARE(findIn(dialog, true), (QStringList{"a@x.de", "b@x.de"}));
        delete dialog;
    }

    void handOverMarksInvalidPieces()
    {
        m_recipients->addItem(QStringLiteral("alt@x.de"));
        QPointer<frmClipboard> dialog = openWith(QStringLiteral("Max (max@x.de) und anna@y.de"));
        QCOMPARE(findIn(dialog), (QStringList{"(max@x.de)", "anna@y.de"}));
        MessageBoxRecorder boxes;
        control<QPushButton>(dialog, "OKButton")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Empfänger hinzufügen"));
        // The piece that is not a valid address is added after the existing entry with a -->
        // prefix, and a single box with the add-recipients title reports it.
        QCOMPARE(entriesOf(m_recipients), (QStringList{"alt@x.de", "-->(max@x.de)", "anna@y.de"}));
        QTRY_VERIFY(dialog.isNull());
    }

    // Cells copied from a spreadsheet: each row goes over with its fields; of equal addresses
    // the first stays with its own.
    void handOverOfPastedSpreadsheetCells()
    {
        m_recipients->addItem(QStringLiteral("alt@x.de"));
        QPointer<frmClipboard> dialog = openWith(QStringLiteral(
            "E-Mail\tVorname\tOrt\nanna@x.de\tAnna\tK\u00f6ln\nbert@y.de\tBert\t\nanna@x.de\tAnke\tBonn\n"));
        QCOMPARE(findIn(dialog), (QStringList{"anna@x.de", "bert@y.de"}));
        MessageBoxRecorder boxes;
        control<QPushButton>(dialog, "OKButton")->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(entriesOf(m_recipients), (QStringList{"alt@x.de", "anna@x.de", "bert@y.de"}));
        QCOMPARE(recipients::fieldLayout(m_recipients).names, (QStringList{"Vorname", "Ort"}));
        QCOMPARE(recipients::fieldValues(m_recipients), (QList<QStringList>{{"", ""}, {"Anna", "Köln"}, {"Bert", ""}}));
        QTRY_VERIFY(dialog.isNull());
    }

    // A list copied from a mail program's address field, with today's domains and a plus address.
    void handOverOfAPastedSemicolonList()
    {
        QPointer<frmClipboard> dialog = openWith(
            QStringLiteral("Anna Müller <anna@firma.de>; Bert <bert@firma.de>;carl@firma.de; Dora <dora@studio.berlin>;"
                           "info@müller-bau.de; Erika <erika+verein@firma.de>"));
        findIn(dialog);
        MessageBoxRecorder boxes;
        control<QPushButton>(dialog, "OKButton")->click();
        // No box means every piece passed validation, the plus address and the umlaut domain
        // included.
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(entriesOf(m_recipients),
                 (QStringList{"anna@firma.de", "bert@firma.de", "carl@firma.de", "dora@studio.berlin",
                              "info@müller-bau.de", "erika+verein@firma.de"}));
        QTRY_VERIFY(dialog.isNull());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_frmclipboard)
#include "tst_frmclipboard.moc"
