/*
 * Tests clsUndo attached through platform::PlainTextField to a plain text edit. Typed text becomes
 * one step after a 250 ms pause, while a blank, Return, a mouse press or Ctrl+Z record pending
 * typing at once. Each step stores the changed block between the common prefix and suffix. Watched
 * builds window, edit, field and engine; edit_ sets text and forces a snapshot, so steps exist
 * without waiting. Further tests cover clamped Undo/Redo counts, redo clearing, ignore mode and an
 * engine without a field.
 */
#include "GuiTestMain.h"
#include "editor/clsUndo.h"
#include "platform/PlainTextField.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>

namespace {

// A text field watched by an engine with the editor's quarter-second delay.
struct Watched {
    QWidget window;
    // Parented to window, so it goes when Watched goes. window is declared first, so it already
    // exists here.
    QPlainTextEdit *edit = new QPlainTextEdit(&window);
    platform::PlainTextField *field = new platform::PlainTextField(edit);
    clsUndo undo;

    // The object name shapes the engine's timer name, UndoTimer_txtNote. The widget's built-in
    // undo is off, leaving clsUndo as the only undo. The caret is set and the engine attached
    // last, so the given text is the base, not a step.
    explicit Watched(const QString &text)
    {
        edit->setObjectName(QStringLiteral("txtNote"));
        edit->setUndoRedoEnabled(false);
        field->setText(text);
        field->setSelStart(int(text.size()));
        undo.AssignToTextBox(&window, field, 250);
    }
    // A recorded edit, as after a pause.
    void edit_(const QString &text)
    {
        field->setText(text);
        // Fails the calling test if the new text recorded nothing.
        QVERIFY(undo.TakeUndoSnapShot());
    }
    // Callers must make sure at least one step exists.
    const clsUndoElement &last() const { return undo.undoElements().last(); }
};

} // namespace

class tst_undo : public QObject {
    Q_OBJECT
private slots:
    // "du" typed after "Hallo" stays unrecorded until the pause ends, then becomes one step. Undo
    // restores "Hallo" with the caret at 5.
    void wordTypedWithoutPauseIsOneStep()
    {
        Watched w(QStringLiteral("Hallo"));
        QVERIFY(w.window.findChild<QTimer *>(QStringLiteral("UndoTimer_txtNote")));
        QTest::keyClicks(w.edit, QStringLiteral("du"));
        QCOMPARE(w.undo.getUndoCount(), 0);
        QVERIFY(!w.undo.canUndo());
        QTRY_COMPARE(w.undo.getUndoCount(), 1);
        QVERIFY(w.undo.canUndo());
        QCOMPARE(w.last().TextBlock_AfterChange, QStringLiteral("du"));

        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), QStringLiteral("Hallo"));
        QCOMPARE(w.field->selStart(), 5);
        QVERIFY(w.undo.canRedo());
    }

    void blankBeginsTheNextStep()
    {
        Watched w{QString()};
        QTest::keyClicks(w.edit, QStringLiteral("eins"));
        QTest::keyClick(w.edit, Qt::Key_Space);
        // Return likewise starts a step, and its line break is stored as "\r\n". The steps are
        // "eins", " zwei" and "\r\ndrei".
        QCOMPARE(w.undo.getUndoCount(), 1); // recorded before the blank went in
        QTest::keyClicks(w.edit, QStringLiteral("zwei"));
        QTest::keyClick(w.edit, Qt::Key_Return);
        QTest::keyClicks(w.edit, QStringLiteral("drei"));
        QTRY_COMPARE(w.undo.getUndoCount(), 3);
        QCOMPARE(w.last().TextBlock_AfterChange, QStringLiteral("\r\ndrei"));

        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), QStringLiteral("eins zwei"));
        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), QStringLiteral("eins"));
        QVERIFY(w.undo.Redo(2));
        QCOMPARE(w.field->text(), QStringLiteral("eins zwei\r\ndrei"));
    }

    // The press records pending typing without waiting for the timer. The release keeps the widget
    // from holding a pressed button.
    void mousePressRecordsAtOnce()
    {
        Watched w(QStringLiteral("abc"));
        QTest::keyClicks(w.edit, QStringLiteral("de"));
        QTest::mousePress(w.edit->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(w.undo.getUndoCount(), 1);
        QTest::mouseRelease(w.edit->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    }

    void changedBlock_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("blockBefore");
        QTest::addColumn<QString>("blockAfter");
        QTest::addRow("whole text replaced") << "abc"
                                             << "xbz" << 0 << 0 << "abc"
                                             << "xbz";
        // Left 2 (ab) and right 4 (cdef) leave "X" as the only new block.
        QTest::addRow("one character inserted") << "abcdef"
                                                << "abXcdef" << 2 << 4 << ""
                                                << "X";
        // The left count takes all three a's first, so nothing matches from the right and the new
        // block is one "a".
        QTest::addRow("repeated letter inserted") << "aaa"
                                                  << "aaaa" << 3 << 0 << ""
                                                  << "a";
        QTest::addRow("line break removed") << "ab\r\ncd"
                                            << "abcd" << 2 << 2 << "\r\n"
                                            << "";
    }
    void changedBlock()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(QString, blockBefore);
        QFETCH(QString, blockAfter);
        Watched w(before);
        w.edit_(after);
        QCOMPARE(w.last().MatchingCharsFromLeft, left);
        QCOMPARE(w.last().MatchingCharsFromRight, right);
        QCOMPARE(w.last().TextBlock_BeforeChange, blockBefore);
        QCOMPARE(w.last().TextBlock_AfterChange, blockAfter);
        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), before);
        QVERIFY(w.undo.Redo(1));
        QCOMPARE(w.field->text(), after);
    }

    // Undo(5) with 3 steps stops at the base and still succeeds. With nothing left, or for 0, it
    // returns false. Redo(9) likewise stops after 3.
    void undoNeverGoesPastTheBase()
    {
        Watched w(QStringLiteral("0"));
        for (const char *text : {"01", "012", "0123"})
            w.edit_(QString::fromLatin1(text));
        QCOMPARE(w.undo.getUndoCount(), 3);
        QVERIFY(w.undo.Undo(5));
        QCOMPARE(w.field->text(), QStringLiteral("0"));
        QCOMPARE(w.undo.getUndoCount(), 0);
        QCOMPARE(w.undo.getRedoCount(), 3);
        QVERIFY(!w.undo.Undo(1));
        QVERIFY(!w.undo.Undo(0));
        QVERIFY(w.undo.Redo(9));
        QCOMPARE(w.field->text(), QStringLiteral("0123"));
        QVERIFY(!w.undo.Redo(1));
    }

    // After undoing two steps, a new edit emits StateChanged once and clears the redo list. One
    // undo then returns to the base "a".
    void newEditEmptiesTheRedoList()
    {
        Watched w(QStringLiteral("a"));
        w.edit_(QStringLiteral("ab"));
        w.edit_(QStringLiteral("abc"));
        QVERIFY(w.undo.Undo(2));
        QCOMPARE(w.undo.getRedoCount(), 2);
        QSignalSpy state(&w.undo, &clsUndo::StateChanged);
        w.edit_(QStringLiteral("aX"));
        QCOMPARE(state.count(), 1);
        QVERIFY(!w.undo.canRedo());
        QCOMPARE(w.undo.getRedoCount(), 0);
        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), QStringLiteral("a"));
    }

    // The snapshot compares against the last recorded text; being equal, it records nothing and
    // returns false.
    void restoringTheLastTextRecordsNothing()
    {
        Watched w(QStringLiteral("same"));
        w.field->setText(QStringLiteral("other"));
        w.field->setText(QStringLiteral("same"));
        QVERIFY(!w.undo.TakeUndoSnapShot());
        QCOMPARE(w.undo.getUndoCount(), 0);
    }

    // The second Ctrl+Z reaches "a" and Ctrl+Y steps back to "ab", leaving one redo.
    void ctrlZAndCtrlYMoveOneStepEach()
    {
        Watched w(QStringLiteral("a"));
        w.edit_(QStringLiteral("ab"));
        w.edit_(QStringLiteral("abc"));
        QTest::keyClick(w.edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.field->text(), QStringLiteral("ab"));
        QTest::keyClick(w.edit, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(w.edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.field->text(), QStringLiteral("ab"));
        QCOMPARE(w.undo.getRedoCount(), 1);
    }

    // Ctrl+Z before the pause ends first records "abc" as a step, then undoes it.
    void undoRightAfterTypingTakesBackWhatWasTyped()
    {
        Watched w(QStringLiteral("Hallo"));
        QTest::keyClicks(w.edit, QStringLiteral("abc"));
        QTest::keyClick(w.edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.field->text(), QStringLiteral("Hallo"));
        QTest::keyClick(w.edit, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.field->text(), QStringLiteral("Halloabc"));
    }

    // While ignoring, nothing is recorded even after 300 ms > 250. Turning it off records all
    // ignored changes as one step at once.
    void ignoredChangesBecomeOneStepAfterwards()
    {
        Watched w(QStringLiteral("a"));
        w.undo.setIgnoreChange(true);
        QVERIFY(w.undo.IgnoreChange());
        w.field->setText(QStringLiteral("ab"));
        w.field->setText(QStringLiteral("abc"));
        QVERIFY(!w.undo.canUndo());
        QTest::qWait(300);
        QCOMPARE(w.undo.getUndoCount(), 0);
        w.undo.setIgnoreChange(false);
        QCOMPARE(w.undo.getUndoCount(), 1);
        QVERIFY(w.undo.Undo(1));
        QCOMPARE(w.field->text(), QStringLiteral("a"));
    }

    // No AssignToTextBox call, so every operation returns false.
    void withoutFieldNothingHappens()
    {
        clsUndo undo;
        QVERIFY(!undo.Reset());
        QVERIFY(!undo.TakeUndoSnapShot());
        QVERIFY(!undo.Undo(1));
        QVERIFY(!undo.Redo(1));
        QVERIFY(!undo.canUndo());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_undo)
#include "tst_undo.moc"
