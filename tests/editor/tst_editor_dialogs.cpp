#include "EditorTestTools.h"
#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "editor/frmFindNotepad.h"
#include "editor/frmNotepad.h"
#include "editor/modNotepad.h"
#include "platform/PlainTextField.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

using editortest::action;
using editortest::whenModalShows;
using modNotepad::Search;

namespace {

template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qWarning("no %s", name);
    return found;
}

const QString kNotFound = QStringLiteral("\" kann nicht gefunden werden!");

} // namespace

// The editor's search dialog and its statistics dialog, driven through the editor's menu.
class tst_editor_dialogs : public QObject {
    Q_OBJECT

    QPointer<frmNotepad> editor;

    platform::PlainTextField &field() { return *editor->noteField(); }
    void open(const QString &text)
    {
        editor = new frmNotepad(text, nullptr);
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
    }

private slots:
    void init() { Search() = modNotepad::SearchState(); }
    void cleanup()
    {
        if (editor)
            editor->close();
    }

    void searchDownwardsMovesOnByOneCharacter()
    {
        open(QStringLiteral("aaaa"));
        field().setSelStart(0);
        MessageBoxRecorder boxes;
        QList<int> found;
        whenModalShows([&](QWidget *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Suchen"));
            auto *find = child<QPushButton>(dialog, "cmdFind");
            QVERIFY(!find->isEnabled());
            QVERIFY(child<QRadioButton>(dialog, "optDirection_1")->isChecked());
            QTest::keyClicks(child<QLineEdit>(dialog, "txtFind"), QStringLiteral("aa"));
            QVERIFY(find->isEnabled());
            for (int i = 0; i < 4; ++i) {
                find->click();
                found << (boxes.count() ? -1 : field().selStart());
            }
            QVERIFY(dialog->isVisible());
            child<QPushButton>(dialog, "cmdcancel")->click();
        });
        action(*editor, "mnuSuchenSuchen")->trigger();
        QCOMPARE(found, (QList<int>{0, 1, 2, -1}));
        QCOMPARE(field().selLength(), 2);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, "\"aa" + kNotFound);
        QCOMPARE(boxes.last().title, QStringLiteral("Brevanto"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Information);
        QCOMPARE(Search().SearchText, QStringLiteral("aa"));
    }

    void searchUpwardsContinuesBeforeTheMatch()
    {
        open(QStringLiteral("abc abc abc"));
        MessageBoxRecorder boxes;
        Search().SearchText = QStringLiteral("abc");
        Search().SearchDirection = modNotepad::Upwards;
        Search().NewSearch = true;
        field().setSelStart(11);
        QAction *again = action(*editor, "mnuSuchenWeitersuchen");
        QList<int> found;
        for (int i = 0; i < 3; ++i) {
            again->trigger();
            found << field().selStart();
        }
        QCOMPARE(found, (QList<int>{8, 4, 0}));
        QCOMPARE(boxes.count(), 0);
        again->trigger();
        QCOMPARE(boxes.count(), 1);

        // From the very beginning there is nothing before.
        Search().NewSearch = true;
        field().setSelStart(0);
        again->trigger();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, "\"abc" + kNotFound);
    }

    void caseFlagDecides()
    {
        open(QStringLiteral("Gruss an HALLO"));
        MessageBoxRecorder boxes;
        Search().SearchText = QStringLiteral("hallo");
        field().setSelStart(0);
        action(*editor, "mnuSuchenWeitersuchen")->trigger();
        QCOMPARE(field().selText(), QStringLiteral("HALLO"));

        whenModalShows([&](QWidget *dialog) {
            QCOMPARE(child<QLineEdit>(dialog, "txtFind")->text(), QStringLiteral("HALLO")); // the selection
            child<QLineEdit>(dialog, "txtFind")->setText(QStringLiteral("hallo"));
            child<QCheckBox>(dialog, "chkCase")->click();
            child<QRadioButton>(dialog, "optDirection_0")->click();
            child<QPushButton>(dialog, "cmdcancel")->click();
        });
        action(*editor, "mnuSuchenSuchen")->trigger();
        QCOMPARE(Search().CaseSensitive, 1);
        QCOMPARE(Search().SearchDirection, int(modNotepad::Upwards));
        Search().SearchDirection = modNotepad::Downwards;
        field().setSelStart(0);
        action(*editor, "mnuSuchenWeitersuchen")->trigger();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, "\"hallo" + kNotFound);

        // The stored flag checks the box when the dialog opens again.
        bool checked = false;
        whenModalShows([&](QWidget *dialog) { checked = child<QCheckBox>(dialog, "chkCase")->isChecked(); });
        action(*editor, "mnuSuchenSuchen")->trigger();
        QVERIFY(checked);
    }

    void findNextWithoutSearchTextOpensTheDialog()
    {
        open(QStringLiteral("Text"));
        QString title;
        whenModalShows([&](QWidget *dialog) {
            title = dialog->windowTitle();
            QVERIFY(!child<QPushButton>(dialog, "cmdFind")->isEnabled());
        });
        QTest::keyClick(editor->txtNote(), Qt::Key_F3);
        QCOMPARE(title, QStringLiteral("Suchen"));
    }

    void everyOpeningSearchesTowardsTheEnd()
    {
        Search().SearchDirection = modNotepad::Upwards;
        open(QString());
        QCOMPARE(Search().SearchDirection, int(modNotepad::Downwards));
    }

    void statistics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers"); // Label2, 4, 6, 10, 12, 8
        QTest::addRow("a b") << "a b" << QStringList{"2", "1", "1", "0", "1", "3"};
        QTest::addRow("empty") << "" << QStringList(6, "0");
        QTest::addRow("leading blank") << " ab" << QStringList{"0", "0", "0", "0", "0", "3"};
        QTest::addRow("two lines") << "Ein Wort\r\nzwei" << QStringList{"2", "4", "5", "4", "1", "14"};
    }
    void statistics()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        open(text);
        QStringList shown;
        QString title;
        whenModalShows([&](QWidget *dialog) {
            title = dialog->windowTitle();
            QCOMPARE(child<QLabel>(dialog, "Label1")->text(), QStringLiteral("Anzahl Wörter:"));
            QCOMPARE(child<QLabel>(dialog, "Label7")->text(), QStringLiteral("Anzahl Zeichen insgesamt:"));
            QVERIFY(child<QPlainTextEdit>(dialog, "Text1")->isHidden());
            for (const char *name : {"Label2", "Label4", "Label6", "Label10", "Label12", "Label8"})
                shown << child<QLabel>(dialog, name)->text();
        });
        action(*editor, "mnuExtrasStatistik")->trigger();
        QCOMPARE(title, QStringLiteral("Statistik"));
        QCOMPARE(shown, numbers);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_editor_dialogs)
#include "tst_editor_dialogs.moc"
