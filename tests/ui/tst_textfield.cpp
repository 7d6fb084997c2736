/*
 * Checks that a wrapper around a plain text widget shows its text with CR LF breaks, so each break
 * counts as two positions, while the widget itself holds single newlines. Each test builds a fresh
 * QPlainTextEdit, wraps it, sets text through the wrapper and compares the wrapper's answers with
 * the widget's own state. The cases cover break conversion, line lookups, selection round trips,
 * when key signals fire, and the caret line queries.
 */
#include "GuiTestMain.h"
#include "editor/modTextObjektInfo.h"
#include "platform/PlainTextField.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

using modTextObjektInfo::GetLineInfo;

// The CR LF view of a plain text widget: positions as the program's text operations count them.
class tst_textfield : public QObject {
    Q_OBJECT
private slots:
    void textIsSeenWithCrLf()
    {
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        // CR LF, a lone CR and a lone LF each become one widget newline, and reading back turns
        // each into CR LF.
        field.setText("ab\r\ncd\rx\ny\u00A0");
        // The widget's plain text shows the trailing non-breaking space as a plain space, while
        // field.text() keeps it.
        QCOMPARE(edit.toPlainText(), QStringLiteral("ab\ncd\nx\ny "));
        QCOMPARE(field.text(), QStringLiteral("ab\r\ncd\r\nx\r\ny\u00A0"));
        QCOMPARE(field.lineCount(), 4);
    }

    void positionsCountBreaksAsTwo_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("lineStart");
        QTest::addColumn<int>("lineLength");
        // "ab" CR LF "" CR LF "cdef"
        QTest::addRow("start") << 0 << 0 << 0 << 2;
        QTest::addRow("end of first line") << 2 << 0 << 0 << 2;
        QTest::addRow("inside CR LF") << 3 << 0 << 0 << 2;
        QTest::addRow("empty line") << 4 << 1 << 4 << 0;
        // Trace: "ab" is 0 to 1, CR LF is 2 to 3, the empty line starts at 4, its CR LF is 4 to 5,
        // "cdef" starts at 6 with length 4, so the text ends at 10.
        QTest::addRow("third line") << 7 << 2 << 6 << 4;
        QTest::addRow("end of text") << 10 << 2 << 6 << 4;
    }
    void positionsCountBreaksAsTwo()
    {
        QFETCH(int, position);
        QFETCH(int, line);
        QFETCH(int, lineStart);
        QFETCH(int, lineLength);
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        field.setText("ab\r\n\r\ncdef");
        QCOMPARE(field.lineFromChar(position), line);
        QCOMPARE(field.lineIndex(line), lineStart);
        QCOMPARE(field.lineLength(position), lineLength);
        QCOMPARE(field.lineIndex(3), -1);
    }

    void selectionRoundTrips()
    {
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        field.setText("one\r\ntwo\r\nthree");
        field.setSelStart(2);
        field.setSelLength(6);
        // Start 2 plus length 6 covers "e", CR LF (two positions) and "two".
        QCOMPARE(field.selText(), QStringLiteral("e\r\ntwo"));
        QCOMPARE(field.selStart(), 2);
        QCOMPARE(field.selLength(), 6);
        // The widget's own selection shows the break as the single character U+2029.
        QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("e\u2029two"));
        field.setSelText("X\r\nY");
        QCOMPARE(field.text(), QStringLiteral("onX\r\nY\r\nthree"));
        // The selection collapses after the inserted text: 2 plus its 4 positions gives 6.
        QCOMPARE(field.selStart(), 6);
        QCOMPARE(field.selLength(), 0);
    }

    void typingIsReportedBeforeItTakesEffect()
    {
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        QString textAtKey;
        connect(&field, &platform::TextField::keyPressed, this, [&] { textAtKey = field.text(); });
        QSignalSpy keys(&field, &platform::TextField::keyPressed);
        QSignalSpy changes(&field, &platform::TextField::changed);
        QTest::keyClicks(&edit, "ab");
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
        // a, b, Return and Shift+Return each report once, and Return reports key code 13.
        QCOMPARE(keys.count(), 4);
        QCOMPARE(keys.at(2).at(0).toInt(), 13);
        // The text caught in the last signal lacks the second break, so the signal fires before
        // the key changes the text.
        QCOMPARE(textAtKey, QStringLiteral("ab\r\n"));
        // Shift+Enter makes a real new line too, never a break inside a line.
        QCOMPARE(field.text(), QStringLiteral("ab\r\n\r\n"));
        QCOMPARE(field.lineCount(), 3);
        QVERIFY(changes.count() >= 4);
    }

    void lineInfo_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("characters");
        // "first" CR LF "second line" CR LF "3rd"
        QTest::addRow("caret on line 1") << 2 << 0 << 1 << 5;
        QTest::addRow("caret on line 2") << 9 << 0 << 2 << 11;
        QTest::addRow("caret at end") << 23 << 0 << 3 << 3;
        // With a selection the count is not the line length: this 11-character line gives 8.
        QTest::addRow("selection inside a line") << 8 << 3 << 2 << 8;
        QTest::addRow("selection over two lines") << 3 << 6 << 1 << 12;
    }
    void lineInfo()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, line);
        QFETCH(int, characters);
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        field.setText("first\r\nsecond line\r\n3rd");
        field.setSelStart(start);
        field.setSelLength(length);
        QCOMPARE(GetLineInfo(field, modTextObjektInfo::CaretLine), line);
        QCOMPARE(GetLineInfo(field, modTextObjektInfo::CaretLineLength), characters);
        // Asking with code 7 gives 0 in every row.
        QCOMPARE(GetLineInfo(field, 7), 0);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_textfield)
#include "tst_textfield.moc"
