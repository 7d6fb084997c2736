#include "EditorTestTools.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "convert/modHTML2Text.h"
#include "editor/EditorSpellingEngine.h"
#include "editor/NotepadCommands.h"
#include "editor/clsUndo.h"
#include "editor/frmNotepad.h"
#include "editor/modZitat.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"
#include "platform/PlainTextField.h"
#include "platform/ProgramFolder.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using editortest::action;
using editortest::SpellingHooks;

namespace {

// An editor window on its own, shown and active; closed (and so deleted) at the end.
struct Editor {
    QPointer<frmNotepad> window;
    explicit Editor(const QString &text) : window(new frmNotepad(text, nullptr))
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    ~Editor()
    {
        if (window)
            window->close();
    }
    platform::PlainTextField &field() const { return *window->noteField(); }
    QPlainTextEdit *edit() const { return window->txtNote(); }
    QAction *item(const char *name) const { return action(*window, name); }
    QString label(int index) const
    {
        return window->findChild<QLabel *>(QStringLiteral("lblTextInfo_%1").arg(index))->text();
    }
};

// The autocorrect list with one entry, as the spelling engine would apply it.
void correctTeh(platform::TextField &field)
{
    const int caret = field.selStart();
    if (caret >= 3 && field.text().mid(caret - 3, 3).compare(QLatin1String("teh"), Qt::CaseInsensitive) == 0) {
        field.setSelStart(caret - 3);
        field.setSelLength(3);
        field.setSelText(QStringLiteral("the"));
    }
}

} // namespace

class tst_notepad : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheMessagePageOnce()
    {
        frmMain main;
        main.show();
        auto *txtMsg = main.findChild<QPlainTextEdit *>(QStringLiteral("txtMsg"));
        txtMsg->setPlainText(QStringLiteral("Hallo\nWelt"));
        main.findChild<QPushButton *>(QStringLiteral("cmdEditor"))->click();
        QPointer<frmNotepad> editor = main.findChild<frmNotepad *>();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->windowState() & Qt::WindowMaximized);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Brevanto - Nachrichten-Editor"));
        QCOMPARE(editor->noteField()->text(), QStringLiteral("Hallo\r\nWelt"));

        QTest::mouseDClick(txtMsg->viewport(), Qt::LeftButton);
        QCOMPARE(main.findChildren<frmNotepad *>().size(), 1);
        // The main window's reset empties its own fields, not the editor's.
        main.Reset();
        QCOMPARE(editor->noteField()->text(), QStringLiteral("Hallo\r\nWelt"));

        editor->close();
        QTRY_VERIFY(!editor);
        QTest::mouseDClick(txtMsg->viewport(), Qt::LeftButton);
        QVERIFY(main.findChild<frmNotepad *>());
    }

    // Closing with changes not taken over asks: take them over, discard them, or stay.
    void closingWithChangesAsks_data()
    {
        QTest::addColumn<platform::BoxAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stays");
        QTest::addRow("Ja takes over") << platform::BoxAnswer::Yes << "neu" << false;
        QTest::addRow("Nein discards") << platform::BoxAnswer::No << "alt" << false;
        QTest::addRow("Abbrechen stays") << platform::BoxAnswer::Cancel << "alt" << true;
    }
    void closingWithChangesAsks()
    {
        QFETCH(platform::BoxAnswer, answer);
        QFETCH(QString, message);
        QFETCH(bool, stays);
        frmMain main;
        main.show();
        auto *txtMsg = main.findChild<QPlainTextEdit *>(QStringLiteral("txtMsg"));
        txtMsg->setPlainText(QStringLiteral("alt"));
        main.findChild<QPushButton *>(QStringLiteral("cmdEditor"))->click();
        QPointer<frmNotepad> editor = main.findChild<frmNotepad *>();
        MessageBoxRecorder boxes(answer);
        editor->noteField()->setText(QStringLiteral("neu"));
        QCOMPARE(editor->close(), !stays);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::YesNoCancel);
        QCOMPARE(boxes.last().title, QStringLiteral("Nachrichten-Editor"));
        QCOMPARE(txtMsg->toPlainText(), message);
        if (!stays) {
            QTRY_VERIFY(!editor);
            return;
        }
        // The text back as the message has it: nothing to ask.
        QVERIFY(editor);
        editor->noteField()->setText(QStringLiteral("alt"));
        QVERIFY(editor->close());
        QCOMPARE(boxes.count(), 1);
    }

    void onlyTheReturnCommandHandsTheTextBack()
    {
        frmMain main;
        main.show();
        auto *txtMsg = main.findChild<QPlainTextEdit *>(QStringLiteral("txtMsg"));
        auto *save = main.findChild<QPushButton *>(QStringLiteral("cmdNachrichtspeichern"));
        auto *pdf = main.findChild<QPushButton *>(QStringLiteral("cmdPDF"));
        txtMsg->setPlainText(QStringLiteral("alt"));
        save->setEnabled(false);
        auto *editorButton = main.findChild<QPushButton *>(QStringLiteral("cmdEditor"));

        editorButton->click();
        QPointer<frmNotepad> editor = main.findChild<frmNotepad *>();
        editor->noteField()->setText(QStringLiteral("verworfen"));
        editor->close(); // the close box
        QTRY_VERIFY(!editor);
        QCOMPARE(txtMsg->toPlainText(), QStringLiteral("alt"));
        QVERIFY(!save->isEnabled());

        editorButton->click();
        editor = main.findChild<frmNotepad *>();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(editor->noteField()->text(), QStringLiteral("alt"));
        editor->noteField()->setText(QStringLiteral("neu\r\nZeile"));
        QTest::keyClick(editor->txtNote(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!editor);
        QCOMPARE(txtMsg->toPlainText(), QStringLiteral("neu\nZeile"));
        QVERIFY(save->isEnabled());
        QVERIFY(pdf->isEnabled());
    }

    void undoAfterAQuarterSecondEmptiesTheOpeningText()
    {
        Editor e(QStringLiteral("Nachricht"));
        QAction *undo = e.item("mnuUndo");
        QAction *redo = e.item("mnuRedo");
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QTRY_VERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(e.field().text(), QString());
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        QVERIFY(e.edit()->hasFocus());
        // A new edit empties the redo list.
        QTest::keyClicks(e.edit(), QStringLiteral("x"));
        QTest::keyClick(e.edit(), Qt::Key_Space);
        QVERIFY(!redo->isEnabled());
        QVERIFY(undo->isEnabled());
    }

    void ctrlZInTheTextUndoesExactlyOneStep()
    {
        Editor e{QString()};
        QTest::keyClicks(e.edit(), QStringLiteral("eins"));
        QTest::keyClick(e.edit(), Qt::Key_Space);
        QTest::keyClicks(e.edit(), QStringLiteral("zwei"));
        QTest::keyClick(e.edit(), Qt::Key_Space);
        // The blank typed last is a step of its own.
        QTest::keyClick(e.edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.field().text(), QStringLiteral("eins zwei"));
        QTest::keyClick(e.edit(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e.field().text(), QStringLiteral("eins"));
        QTest::keyClick(e.edit(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(e.field().text(), QStringLiteral("eins zwei"));
    }

    void itemsFollowTextAndSelection()
    {
        Editor e(QStringLiteral("Text"));
        QAction *html2Text = e.item("mnuFormatHTML2Text");
        QAction *text2Html = e.item("mnuFormatText2HTML");
        QAction *cut = e.item("mnuBearbeitenCut");
        QAction *copy = e.item("mnuBearbeitenCopy");
        QAction *del = e.item("mnuBearbeitenDelete");
        QAction *quote = e.item("mnuExtrasZitat");
        QVERIFY(!html2Text->isEnabled());
        QVERIFY(text2Html->isEnabled());
        QVERIFY(!cut->isEnabled());
        QVERIFY(copy->isEnabled());

        QTest::keyClicks(e.edit(), QStringLiteral("<BoDy>"));
        QTest::qWait(10);
        QVERIFY(html2Text->isEnabled());
        QVERIFY(!text2Html->isEnabled());
        e.field().setText(QStringLiteral("<bod y>"));
        QTest::qWait(10);
        QVERIFY(!html2Text->isEnabled());
        QVERIFY(text2Html->isEnabled());

        e.field().setSelStart(1);
        e.field().setSelLength(2);
        QVERIFY(cut->isEnabled() && del->isEnabled() && quote->isEnabled());
        e.field().setSelStart(0);
        QVERIFY(!cut->isEnabled() && !del->isEnabled() && !quote->isEnabled());
        // Copy follows the selection when a key or the mouse is released in the text.
        QTest::keyClick(e.edit(), Qt::Key_End);
        QVERIFY(!copy->isEnabled());
        QTest::keyClick(e.edit(), Qt::Key_Home, Qt::ShiftModifier);
        QVERIFY(copy->isEnabled());
    }

    void pasteFollowsTheClipboard()
    {
        QGuiApplication::clipboard()->clear();
        Editor e(QStringLiteral("kopier mich"));
        QAction *paste = e.item("mnuBearbeitenPaste");
        QVERIFY(!paste->isEnabled());
        e.edit()->selectAll();
        e.item("mnuBearbeitenCopy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kopier mich"));
        QVERIFY(paste->isEnabled());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(e.edit(), Qt::Key_Insert, Qt::ControlModifier);
        QVERIFY(paste->isEnabled()); // Ctrl+Ins copied the selection again
        e.item("mnuBearbeitenCut")->trigger();
        QCOMPARE(e.field().text(), QString());
        paste->trigger();
        paste->trigger();
        QCOMPARE(e.field().text(), QStringLiteral("kopier michkopier mich"));
    }

    void deleteTakesALineBreakWhole()
    {
        Editor e(QStringLiteral("ab\r\ncd"));
        e.field().setSelStart(2);
        QTest::keyClick(e.edit(), Qt::Key_Delete);
        QCOMPARE(e.field().text(), QStringLiteral("abcd"));
        QTest::keyClick(e.edit(), Qt::Key_End);
        QTest::keyClick(e.edit(), Qt::Key_Delete);
        QCOMPARE(e.field().text(), QStringLiteral("abcd"));
        // The command itself, as the menu runs it, pairs CR and LF the same way.
        e.field().setText(QStringLiteral("ab\r\ncd"));
        e.field().setSelStart(2);
        NotepadCommands::DeleteAtCaret(e.field());
        QCOMPARE(e.field().text(), QStringLiteral("abcd"));
        e.field().setSelStart(1);
        NotepadCommands::DeleteAtCaret(e.field());
        QCOMPARE(e.field().text(), QStringLiteral("acd"));
        e.field().setSelStart(3);
        NotepadCommands::DeleteAtCaret(e.field());
        QCOMPARE(e.field().text(), QStringLiteral("acd"));
        e.field().setText(QStringLiteral("abcd"));
        // The menu item works on a selection.
        e.field().setSelStart(1);
        e.field().setSelLength(2);
        e.item("mnuBearbeitenDelete")->trigger();
        QCOMPARE(e.field().text(), QStringLiteral("ad"));
    }

    void formattingCommands()
    {
        const QString longLine = QStringList(30, QStringLiteral("Wort")).join(u' ');
        Editor e(longLine);
        for (int i = 0; i < 3; ++i) {
            e.field().setText(longLine);
            action(*e.window, qPrintable(QStringLiteral("mnuFormatTextlaenge_%1").arg(i)))->trigger();
            QCOMPARE(e.field().text(), modZitat::FormatByLength(longLine, 70 + 5 * i));
        }

        e.field().setText(QStringLiteral("Vorher\r\nzitiert\r\n-- \r\nSig"));
        e.field().setSelStart(8);
        e.field().setSelLength(20);
        QTest::qWait(10);
        e.item("mnuExtrasZitat")->trigger();
        QCOMPARE(e.field().text(), QStringLiteral("Vorher\r\n> zitiert"));

        e.field().setText(QStringLiteral("Grüße\r\nHans"));
        QTest::qWait(10);
        e.item("mnuFormatText2HTML")->trigger();
        QCOMPARE(e.field().text(), modZitat::TextToHtml(QStringLiteral("Grüße\r\nHans")));
        QTest::qWait(10);
        QVERIFY(!e.item("mnuFormatText2HTML")->isEnabled());
        const QString page = e.field().text();
        e.item("mnuFormatHTML2Text")->trigger();
        QCOMPARE(e.field().text(), modHTML2Text::HtmlToText(page, QString()));
        QVERIFY(e.field().text().contains(QStringLiteral("Grüße")));
    }

    void selectAllAndDate()
    {
        const QDateTime fixed(QDate(2026, 3, 7), QTime(9, 5, 4));
        platform::setClockForTesting([fixed] { return fixed; });
        Editor e(QStringLiteral("Datum: X"));
        e.field().setSelStart(7);
        e.field().setSelLength(1);
        QTest::keyClick(e.edit(), Qt::Key_F5);
        platform::setClockForTesting({});
        QCOMPARE(e.field().text(), "Datum: " + QLocale::system().toString(fixed, QLocale::ShortFormat));
        e.item("mnuBearbeitenSelectAll")->trigger();
        QCOMPARE(e.field().selLength(), int(e.field().text().size()));
    }

    void lineDisplayShowsTheStateBeforeTheKey()
    {
        Editor e(QStringLiteral("ab\r\ncde"));
        QCOMPARE(e.label(0), QStringLiteral("Zeile:"));
        QCOMPARE(e.label(1), QStringLiteral("0"));
        QCOMPARE(e.label(2), QStringLiteral("Zeichen:"));
        QVERIFY(e.label(0) != e.label(2) && e.window->findChild<QLabel *>("lblTextInfo_0")->font().bold());
        QTest::keyClick(e.edit(), Qt::Key_F);
        QCOMPARE(e.label(1), QStringLiteral("2"));
        QCOMPARE(e.label(3), QStringLiteral("3"));
        // Arrow keys alone leave the display as it is; a mouse click refreshes it.
        QTest::keyClick(e.edit(), Qt::Key_Up);
        QCOMPARE(e.label(1), QStringLiteral("2"));
        QTest::mouseClick(e.edit()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(e.label(1), QStringLiteral("1"));
        QCOMPARE(e.label(3), QStringLiteral("2"));
    }

    void autocorrectRunsWhereAWordEnds()
    {
        QStringList seen;
        EditorSpelling::Hooks engine;
        engine.autoCorrectWord = [&](platform::TextField &field) {
            seen << field.text();
            correctTeh(field);
        };
        SpellingHooks hooks(engine);
        Editor e{QString()};
        QTest::keyClicks(e.edit(), QStringLiteral("teh"));
        QVERIFY(seen.isEmpty());
        QTest::keyClick(e.edit(), Qt::Key_Space);
        QCOMPARE(seen, QStringList{"teh"}); // before the blank went in
        QTest::keyClicks(e.edit(), QStringLiteral("Teh"));
        QTest::keyClick(e.edit(), Qt::Key_Return);
        QTest::keyClicks(e.edit(), QStringLiteral("teh"));
        QTest::keyClick(e.edit(), Qt::Key_Tab);
        QCOMPARE(e.field().text(), QStringLiteral("the the\r\nthe\t"));
        QCOMPARE(seen.size(), 3);

        e.field().setText(QStringLiteral("teh x"));
        e.field().setSelStart(3);
        QTest::keyClick(e.edit(), Qt::Key_Right); // a blank follows: corrected
        QCOMPARE(e.field().text(), QStringLiteral("the x"));
        QTest::keyClick(e.edit(), Qt::Key_Right); // "x" follows: not
        QTest::keyClick(e.edit(), Qt::Key_End);
        QTest::keyClick(e.edit(), Qt::Key_Right); // at the end: not
        QCOMPARE(seen.size(), 4);
    }

    void autocorrectListIsLoadedAtOpeningAndSavedAtClosing()
    {
        const QString path = platform::ProgramFolder() + QStringLiteral("/wortliste.dat");
        QStringList calls;
        EditorSpelling::Hooks engine;
        engine.loadAutoCorrectList = [&](const QString &file) { calls << "load " + file; };
        engine.saveAutoCorrectList = [&](const QString &file) { calls << "save " + file; };
        engine.showAutoCorrectDialog = [&](QWidget *owner) { calls << owner->objectName(); };
        SpellingHooks hooks(engine);
        QFile::remove(path);
        {
            Editor e{QString()};
            QVERIFY(e.item("mnuExtrasAutokorrektur")->isEnabled());
            e.item("mnuExtrasAutokorrektur")->trigger();
        }
        QCOMPARE(calls, (QStringList{"frmNotepad", "save " + path}));

        calls.clear();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("teh\r\nthe\r\n");
        file.close();
        {
            Editor e{QString()};
            QCOMPARE(calls, QStringList{"load " + path});
            e.window->close();
            QCOMPARE(calls, (QStringList{"load " + path, "save " + path}));
        }
        QCOMPARE(calls.size(), 2); // closing saves once, however the window ends
    }

    void theProgramsEngineCorrectsAndKeepsItsList()
    {
        const QString path = platform::ProgramFolder() + QStringLiteral("/wortliste.dat");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("teh\r\nthe\r\nmfg\r\nMit freundlichen Gr\xfc\xdf"
                   "en\r\n");
        file.close();
        SpellingHooks hooks(EditorSpelling::engineHooks());
        {
            Editor e{QString()};
            QVERIFY(e.item("mnuExtrasRechtschreibung")->isEnabled());
            QVERIFY(e.window->SpellChecker());
            QTest::keyClicks(e.edit(), QStringLiteral("Teh"));
            QTest::keyClick(e.edit(), Qt::Key_Space);
            QTest::keyClicks(e.edit(), QStringLiteral("mfg"));
            QTest::keyClick(e.edit(), Qt::Key_Return);
            QCOMPARE(e.field().text(), QStringLiteral("the Mit freundlichen Grüßen\r\n"));
            QString title;
            editortest::whenModalShows([&](QWidget *dialog) { title = dialog->windowTitle(); });
            e.item("mnuExtrasAutokorrektur")->trigger();
            QCOMPARE(title, QStringLiteral("AutoKorrektur"));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("teh\r\nthe\r\nmfg\r\nMit freundlichen Gr\xfc\xdf"
                                            "en\r\n"));
    }

    void withoutTheSpellingEngineItsItemsAreOffAndTheListFileStays()
    {
        const QString path = platform::ProgramFolder() + QStringLiteral("/wortliste.dat");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mfg\r\nMit freundlichen Grüßen\r\n");
        file.close();
        {
            Editor e{QString()};
            QVERIFY(!e.item("mnuExtrasRechtschreibung")->isEnabled());
            QVERIFY(!e.item("mnuExtrasWoerterbuch")->isEnabled());
            QVERIFY(!e.item("mnuExtrasAutokorrektur")->isEnabled());
            QTest::keyClicks(e.edit(), QStringLiteral("mfg "));
            QCOMPARE(e.field().text(), QStringLiteral("mfg "));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mfg\r\nMit freundlichen Grüßen\r\n"));
    }

    void spellCheckWaitsForTheDictionary()
    {
        struct FakeChecker : EditorSpelling::SpellChecker {
            bool ready = false;
            QStringList *calls;
            bool setTextBox(platform::TextField *field) override
            {
                *calls << "field " + field->text();
                return ready;
            }
            void SpellCheck(bool fromStart, bool html) override
            {
                *calls << QStringLiteral("check %1 html %2").arg(fromStart).arg(html);
            }
            void RebuildDictionary() override { *calls << QStringLiteral("rebuild"); }
        };
        QStringList calls;
        FakeChecker *checker = nullptr;
        EditorSpelling::Hooks engine;
        engine.createSpellChecker = [&](QWidget *) -> std::unique_ptr<EditorSpelling::SpellChecker> {
            auto created = std::make_unique<FakeChecker>();
            created->calls = &calls;
            checker = created.get();
            return created;
        };
        SpellingHooks hooks(engine);
        MessageBoxRecorder boxes;
        Editor e(QStringLiteral("Txt"));
        QCOMPARE(e.window->SpellChecker(), checker);
        QAction *spell = e.item("mnuExtrasRechtschreibung");
        QVERIFY(spell->isEnabled());
        QCOMPARE(spell->shortcut(), QKeySequence(Qt::Key_F7));
        spell->trigger();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Please wait until the dictionary loads"));
        checker->ready = true;
        QTest::keyClick(e.edit(), Qt::Key_F7);
        QCOMPARE(calls, (QStringList{"field Txt", "field Txt", "check 0 html 0"}));
        QCOMPARE(boxes.count(), 1);

        // An HTML message is checked without its markup.
        calls.clear();
        e.field().setText(QStringLiteral("<html><BODY>Txt</body></html>"));
        QTest::keyClick(e.edit(), Qt::Key_F7);
        QCOMPARE(calls.last(), QStringLiteral("check 0 html 1"));

        QAction *rebuild = e.item("mnuExtrasWoerterbuch");
        QVERIFY(rebuild->isEnabled());
        QCOMPARE(rebuild->text(), QStringLiteral("&Wörterbuch neu aufbauen"));
        rebuild->trigger();
        QCOMPARE(calls.last(), QStringLiteral("rebuild"));
    }

    void layoutFollowsTheWindow()
    {
        Editor e{QString()};
        e.window->resize(800, 600);
        QTRY_COMPARE(e.edit()->geometry(),
                     QRect(10, 40, e.window->centralWidget()->width() - 20, e.window->centralWidget()->height() - 50));
        const QRect before = e.edit()->geometry();
        e.window->resize(15, 30); // too small for the margins: the last layout stays
        QTest::qWait(10);
        QCOMPARE(e.edit()->geometry(), before);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_notepad)
#include "tst_notepad.moc"
