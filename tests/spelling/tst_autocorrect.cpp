#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "platform/PlainTextField.h"
#include "platform/SettingsStore.h"
#include "spelling/AutoCorrectTrigger.h"
#include "spelling/basAutoKorrektur.h"
#include "spelling/clsSpell.h"
#include "spelling/frmAutoKorrektur.h"
#include "spelling/frmCheck.h"
#include "spelling/modSpellCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace basAutoKorrektur;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setList(const QList<Entry> &entries)
{
    ClearList();
    for (const Entry &entry : entries)
        QVERIFY(AddEntry(entry.wrong, entry.right));
}

} // namespace

// The autocorrect list, its file, the correction while typing and the dialog.
class tst_autocorrect : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Typed into a real text widget watched as the editor watches its text.
    void correctsWhileTyping_data()
    {
        QTest::addColumn<QString>("before"); // text typed first, caret at its end
        QTest::addColumn<int>("key");        // then this key
        QTest::addColumn<QString>("after");
        QTest::addRow("blank") << "teh" << int(Qt::Key_Space) << "the ";
        QTest::addRow("Enter, match ignores case") << "Teh" << int(Qt::Key_Return) << "the\r\n";
        QTest::addRow("Tab") << "x teh" << int(Qt::Key_Tab) << "x the\t";
        QTest::addRow("phrase") << "mfg" << int(Qt::Key_Space) << "Mit freundlichen Grüßen ";
        QTest::addRow("after a line break") << "a\r\nteh" << int(Qt::Key_Space) << "a\r\nthe ";
        QTest::addRow("comma belongs to the word") << "teh," << int(Qt::Key_Space) << "teh, ";
        QTest::addRow("other letters") << "tehx" << int(Qt::Key_Space) << "tehx ";
        QTest::addRow("same wrong text twice: the earlier") << "dopp" << int(Qt::Key_Space) << "erster ";
        QTest::addRow("no correction on other keys") << "teh" << int(Qt::Key_Period) << "teh.";
    }
    void correctsWhileTyping()
    {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        setList({{"teh", "the"}, {"mfg", "Mit freundlichen Grüßen"}, {"dopp", "erster"}, {"Dopp", "zweiter"}});
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        new AutoCorrectTrigger(&field, &edit);
        field.setText(before);
        field.setSelStart(int(field.text().size()));
        QTest::keyClick(&edit, Qt::Key(key));
        QCOMPARE(field.text(), after);
        QCOMPARE(field.selStart(), int(after.size()));
    }

    void rightArrowBeforeABlank()
    {
        setList({{"teh", "the"}});
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        new AutoCorrectTrigger(&field, &edit);
        field.setText("teh teh");
        field.setSelStart(3);
        QTest::keyClick(&edit, Qt::Key_Right);
        QCOMPARE(field.text(), QStringLiteral("the teh"));
        QCOMPARE(field.selStart(), 4);
        field.setSelStart(int(field.text().size()));
        QTest::keyClick(&edit, Qt::Key_Right); // at the end: nothing
        QCOMPARE(field.text(), QStringLiteral("the teh"));
        field.setText("tehx");
        field.setSelStart(3);
        QTest::keyClick(&edit, Qt::Key_Right); // no blank after the caret
        QCOMPARE(field.text(), QStringLiteral("tehx"));
    }

    void typingOverASelectionLeavesTheWordBefore()
    {
        setList({{"teh", "the"}});
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        new AutoCorrectTrigger(&field, &edit);
        field.setText("tehabc");
        field.setSelStart(3);
        field.setSelLength(3);
        QTest::keyClick(&edit, Qt::Key_Space);
        QCOMPARE(field.text(), QStringLiteral("teh "));
    }

    void fileRoundTrip()
    {
        const QString path = m_dir.filePath(QStringLiteral("wortliste.dat"));
        setList({{"teh", "the"}, {"mfg", "Mit freundlichen Grüßen"}, {"", "leer"}});
        QVERIFY(SaveList(path));
        QCOMPARE(readFile(path), QByteArray("teh\r\nthe\r\nmfg\r\nMit freundlichen Gr\xfc\xdf"
                                            "en\r\n\r\nleer\r\n"));
        ClearList();
        LoadList(path);
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(Entries().at(1).right, QStringLiteral("Mit freundlichen Grüßen"));
        QCOMPARE(Entries().at(2).wrong, QString());
        ClearList();
        QVERIFY(SaveList(path));
        QCOMPARE(readFile(path), QByteArray());
    }

    void loadKeepsTheLimits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("entries");
        QTest::addRow("odd number of lines") << 7 << 3;
        QTest::addRow("more than 100 pairs") << 240 << 100;
        QTest::addRow("empty file") << 0 << 0;
    }
    void loadKeepsTheLimits()
    {
        QFETCH(int, lines);
        QFETCH(int, entries);
        QByteArray bytes;
        for (int i = 0; i < lines; ++i)
            bytes += "zeile" + QByteArray::number(i) + "\r\n";
        const QString path = m_dir.filePath(QStringLiteral("grenzen.dat"));
        writeFile(path, bytes);
        setList({{"alt", "bleibt nicht"}});
        LoadList(path);
        QCOMPARE(Entries().size(), entries);
        if (entries > 0)
            QCOMPARE(Entries().last().right, QStringLiteral("zeile%1").arg(entries * 2 - 1));
        setList({{"alt", "bleibt"}});
        LoadList(m_dir.filePath(QStringLiteral("fehlt.dat")));
        QCOMPARE(Entries().size(), 1);
    }

    void failedSaveSaysSo()
    {
        // A file where the folder should be: no user, root included, can write there.
        const QString notAFolder = m_dir.filePath(QStringLiteral("datei"));
        writeFile(notAFolder, "x");
        MessageBoxRecorder boxes;
        setList({{"neu", "weg"}});
        QVERIFY(!SaveList(notAFolder + QStringLiteral("/wortliste.dat")));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(
            boxes.last().text.startsWith(QStringLiteral("Die AutoKorrektur-Liste konnte nicht gespeichert werden")));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
    }

    void listTextColumns()
    {
        const QString thirty = QString("abcdefghij").repeated(3);
        setList({{"teh", "the"}, {thirty, thirty}});
        const QStringList lines = ListText().split("\r\n");
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QString("teh").leftJustified(20) + QString("the").leftJustified(25));
        QCOMPARE(lines.at(1), thirty.left(16) + "... " + thirty.left(21) + "...");
        QCOMPARE(lines.at(2), QString());
    }

    void dialogAddsAndDeletes()
    {
        MessageBoxRecorder boxes;
        setList({{"eins", "1"}, {"zwei", "2"}, {"drei", "3"}});
        frmAutoKorrektur dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *wrong = dialog.findChild<QComboBox *>("CmbWrong");
        auto *right = dialog.findChild<QComboBox *>("CmbRight");
        auto *text1 = dialog.findChild<QPlainTextEdit *>("Text1");
        auto *plus = dialog.findChild<QPushButton *>("CmdNew");
        auto *minus = dialog.findChild<QPushButton *>("CmdDel");
        QVERIFY(wrong && right && text1 && plus && minus);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("AutoKorrektur"));
        QCOMPARE(plus->toolTip(), QStringLiteral("Hinzufügen"));
        QCOMPARE(minus->toolTip(), QStringLiteral("Löschen"));
        QVERIFY(text1->isReadOnly());
        QCOMPARE(text1->document()->blockCount(), 4);

        const auto clickLine = [&](int line) {
            const QTextBlock block = text1->document()->findBlockByNumber(line);
            const QRect rect = text1->cursorRect(QTextCursor(block));
            QTest::mouseClick(text1->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(5, 0));
        };
        // Typing into the list changes nothing.
        QTest::keyClicks(text1, "xyz");
        QCOMPARE(text1->toPlainText(), ListText().replace("\r\n", "\n"));

        // The middle entry: selected, deleted, and a second "-" does nothing.
        clickLine(1);
        QCOMPARE(dialog.selectedEntry(), 2);
        QCOMPARE(wrong->currentText(), QStringLiteral("zwei"));
        QCOMPARE(right->currentText(), QStringLiteral("2"));
        QCOMPARE(text1->textCursor().selectedText().trimmed(), QStringLiteral("zwei                2"));
        minus->click();
        QCOMPARE(Entries().size(), 2);
        QCOMPARE(Entries().at(1).wrong, QStringLiteral("drei"));
        QCOMPARE(dialog.selectedEntry(), 0);
        QCOMPARE(wrong->currentText(), QString());
        minus->click();
        QCOMPARE(Entries().size(), 2);

        // A click below the last line selects nothing.
        QTest::mouseClick(text1->viewport(), Qt::LeftButton, {}, QPoint(10, text1->viewport()->height() - 5));
        QCOMPARE(dialog.selectedEntry(), 0);

        // "+" needs both fields; then it appends and clears.
        wrong->setEditText("teh");
        plus->click();
        QCOMPARE(Entries().size(), 2);
        right->setEditText("the");
        plus->click();
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(Entries().last().right, QStringLiteral("the"));
        QCOMPARE(wrong->currentText(), QString());
        QCOMPARE(text1->document()->blockCount(), 4);
        QCOMPARE(boxes.count(), 0);
    }

    void enterInTheFields()
    {
        MessageBoxRecorder boxes;
        setList({{"eins", "1"}, {"zwei", "2"}});
        frmAutoKorrektur dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *wrong = dialog.findChild<QComboBox *>("CmbWrong");
        auto *right = dialog.findChild<QComboBox *>("CmbRight");
        // No entry selected: Enter in either field acts as "+", once both are filled.
        wrong->setFocus();
        QTest::keyClicks(wrong->lineEdit(), "mfg");
        QTest::keyClick(wrong->lineEdit(), Qt::Key_Return);
        QCOMPARE(Entries().size(), 2);
        QVERIFY(right->hasFocus() || QApplication::focusWidget() == right->lineEdit());
        right->lineEdit()->setText("Mit freundlichen Grüßen");
        QTest::keyClick(right->lineEdit(), Qt::Key_Return);
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(Entries().last().right, QStringLiteral("Mit freundlichen Grüßen"));
        QCOMPARE(wrong->count(), 0); // the fields' own lists stay empty
        QCOMPARE(right->count(), 0);

        // With an entry selected, Enter overwrites it and keeps fields and selection.
        auto *text1 = dialog.findChild<QPlainTextEdit *>("Text1");
        const QRect first = text1->cursorRect(QTextCursor(text1->document()->firstBlock()));
        QTest::mouseClick(text1->viewport(), Qt::LeftButton, {}, first.center() + QPoint(5, 0));
        QCOMPARE(dialog.selectedEntry(), 1);
        right->lineEdit()->selectAll();
        QTest::keyClicks(right->lineEdit(), "eine");
        QTest::keyClick(right->lineEdit(), Qt::Key_Return);
        QCOMPARE(Entries().size(), 3);
        QCOMPARE(Entries().first().right, QStringLiteral("eine"));
        QCOMPARE(dialog.selectedEntry(), 1);
        QCOMPARE(right->currentText(), QStringLiteral("eine"));
        QVERIFY(boxes.count() == 0);
    }

    void fullListRefusesMore()
    {
        MessageBoxRecorder boxes;
        ClearList();
        for (int i = 0; i < kMaxEntries; ++i)
            QVERIFY(AddEntry(QString::number(i), "x"));
        frmAutoKorrektur dialog;
        dialog.findChild<QComboBox *>("CmbWrong")->setEditText("teh");
        dialog.findChild<QComboBox *>("CmbRight")->setEditText("the");
        dialog.findChild<QPushButton *>("CmdNew")->click();
        QCOMPARE(Entries().size(), kMaxEntries);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("höchstens 100 Einträge")));
        // What was typed stays for after a deletion.
        QCOMPARE(dialog.findChild<QComboBox *>("CmbWrong")->currentText(), QStringLiteral("teh"));
    }

    void compoundWordsSettingIsKept()
    {
        {
            frmAutoKorrektur dialog;
            auto *box = dialog.findChild<QCheckBox *>("chkKomposita");
            QVERIFY(box);
            QVERIFY(box->isChecked());
            box->click();
            QVERIFY(!modSpellCheck::CompoundWords());
        }
        QCOMPARE(platform::GetSetting(platform::kAppName, platform::kSection, modSpellCheck::kCompoundWordsSetting),
                 QStringLiteral("0"));
        // The next spell checker and the next dialog start from the stored choice.
        modSpellCheck::SetCompoundWords(true);
        clsSpell spell(std::make_unique<frmCheck>());
        QVERIFY(!modSpellCheck::CompoundWords());
        frmAutoKorrektur dialog;
        auto *box = dialog.findChild<QCheckBox *>("chkKomposita");
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(modSpellCheck::CompoundWords());
        QCOMPARE(platform::GetSetting(platform::kAppName, platform::kSection, modSpellCheck::kCompoundWordsSetting),
                 QStringLiteral("1"));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_autocorrect)
#include "tst_autocorrect.moc"
