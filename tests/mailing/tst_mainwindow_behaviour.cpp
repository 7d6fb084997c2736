#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "WindowTestTools.h"
#include "mailing/MessagePage.h"
#include "mailing/frmMain.h"
#include "ui/Module1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace windowtest;

namespace {
const QColor kFocusColour(Module1::kFocusRed, Module1::kFocusGreen, Module1::kFocusBlue);

QColor background(const QWidget *field)
{
    return field->palette().color(QPalette::Base);
}
} // namespace

// The main window's fields and commands as the user works with them.
class tst_mainwindow_behaviour : public QObject {
    Q_OBJECT
private slots:
    void init() { clearStore(); }

    void fieldsAreHighlightedWhileFocused()
    {
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *subject = window.findChild<QLineEdit *>("txtSubject");
        subject->setText("Betreff");
        subject->setFocus(Qt::MouseFocusReason);
        QCOMPARE(background(subject), kFocusColour);
        QCOMPARE(subject->selectedText(), QStringLiteral("Betreff"));
        auto *message = window.findChild<QPlainTextEdit *>("txtMsg");
        message->setPlainText("Zeile eins\nZeile zwei");
        message->setFocus(Qt::MouseFocusReason);
        QCOMPARE(background(subject), QColor(Qt::white));
        QCOMPARE(message->textCursor().selectedText(), QStringLiteral("Zeile eins\u2029Zeile zwei"));
    }

    void leavingAnAddressField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addRow("sender with two @") << "txtFrom"
                                           << "a@b@example.org" << true;
        QTest::addRow("reply with two @") << "txtReply"
                                          << "a@@example.org" << true;
        QTest::addRow("sender empty") << "txtFrom"
                                      << "" << false;
        QTest::addRow("sender blanks") << "txtFrom"
                                       << "   " << false;
        QTest::addRow("reply valid") << "txtReply"
                                     << "antwort@example.org" << false;
    }
    void leavingAnAddressField()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        MessageBoxRecorder boxes;
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.TabDaten()->setCurrentIndex(3);
        auto *address = window.findChild<QLineEdit *>(field);
        address->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(address, typed);
        window.findChild<QLineEdit *>("txtFromName")->setFocus(Qt::MouseFocusReason);
        QTest::qWait(10);
        QCOMPARE(boxes.count(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(boxes.last().title, QStringLiteral("Empfänger hinzufügen"));
            QCOMPARE(boxes.last().icon, platform::BoxIcon::Information);
            QVERIFY(address->text().isEmpty());
            QCOMPARE(QApplication::focusWidget(), address);
        } else {
            QCOMPARE(address->text(), typed);
            QCOMPARE(background(address), QColor(Qt::white));
        }
    }

    void lineDisplayFollowsClicksAndTyping()
    {
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MessagePage *page = window.messagePage();
        QPlainTextEdit *message = page->txtMsg();
        QVERIFY(!page->lblTextInfo(0)->isVisible());
        QCOMPARE(message->height(), 168);

        message->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(message, Qt::Key_A);
        // The first key sees the empty text: the display stays hidden.
        QVERIFY(!page->lblTextInfo(0)->isVisible());
        QTest::keyClick(message, Qt::Key_B);
        QVERIFY(page->lblTextInfo(0)->isVisible());
        QCOMPARE(message->height(), 144);
        QCOMPARE(page->lblTextInfo(0)->text(), QStringLiteral("Zeile:"));
        QCOMPARE(page->lblTextInfo(2)->text(), QStringLiteral("Zeichen:"));

        message->setPlainText("erste Zeile\nzweite, längere Zeile\ndritte");
        QTextCursor onSecondLine = message->textCursor();
        onSecondLine.setPosition(15);
        const QPoint click = message->cursorRect(onSecondLine).center();
        QTest::mouseClick(message->viewport(), Qt::LeftButton, {}, click);
        QCOMPARE(page->lblTextInfo(1)->text(), QStringLiteral("2"));
        QCOMPARE(page->lblTextInfo(3)->text(), QStringLiteral("21"));

        // Moving the caret with the keyboard alone does not refresh the numbers.
        QTest::keyClick(message, Qt::Key_Down);
        QCOMPARE(page->lblTextInfo(1)->text(), QStringLiteral("2"));

        message->clear();
        window.findChild<QLineEdit *>("txtSubject")->setFocus(Qt::MouseFocusReason);
        QVERIFY(!page->lblTextInfo(0)->isVisible());
        QCOMPARE(message->height(), 168);
    }

    void resetRestoresStoredValues()
    {
        store("PersistentSettings", "-1");
        store("RemoteHost", "127.0.0.1");
        store("From", "ich@example.org");
        frmMain window;
        window.findChild<QLineEdit *>("txtSubject")->setText("Betreff");
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Text");
        window.findChild<QLineEdit *>("txtReply")->setText("antwort@example.org");
        window.findChild<QLineEdit *>("txtServer")->setText("anders.example.org");
        window.findChild<QLineEdit *>("txtTo")->setText("versteckt@example.org");
        window.findChild<QListWidget *>("lstEmpfaenger")->addItem("bleibt@example.org");
        window.findChild<QListWidget *>("lstAnlagen")->addItem("/tmp/bleibt.txt");
        window.findChild<QListWidget *>("lstStatus")->addItem("alter Status");
        window.findChild<QLabel *>("lblProgress")->setText("50% erledigt");

        QTest::mouseClick(window.findChild<QPushButton *>("cmdReset"), Qt::LeftButton);
        for (const char *name : {"txtSubject", "txtReply", "txtTo"})
            QVERIFY2(window.findChild<QLineEdit *>(name)->text().isEmpty(), name);
        QVERIFY(window.findChild<QPlainTextEdit *>("txtMsg")->toPlainText().isEmpty());
        QCOMPARE(window.findChild<QLineEdit *>("txtServer")->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(window.findChild<QLineEdit *>("txtFrom")->text(), QStringLiteral("ich@example.org"));
        QCOMPARE(window.findChild<QListWidget *>("lstEmpfaenger")->count(), 1);
        QCOMPARE(window.findChild<QListWidget *>("lstAnlagen")->count(), 1);
        QCOMPARE(window.findChild<QListWidget *>("lstStatus")->count(), 0);
        QVERIFY(window.findChild<QLabel *>("lblProgress")->text().isEmpty());
    }

    void exitClosesEveryWindowAndWritesSettings()
    {
        frmMain window;
        window.show();
        QWidget other;
        other.show();
        QTest::mouseClick(window.findChild<QPushButton *>("cmdExit"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(!other.isVisible());
        QCOMPARE(stored("BCCVersand"), QStringLiteral("0"));
    }

    void aboutBox()
    {
        frmMain window;
        window.show();
        QStringList texts;
        whenModalShows([&](QWidget *about) {
            QVERIFY(about);
            QCOMPARE(about->windowTitle(), QStringLiteral("Info über ..."));
            for (const char *name : {"lblTitle", "lblVersion", "lblDescription"})
                texts << about->findChild<QLabel *>(name)->text();
            QTest::keyClick(about, Qt::Key_Escape);
        });
        QTest::mouseClick(window.findChild<QPushButton *>("cmdInfo"), Qt::LeftButton);
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0], QStringLiteral("Brevanto"));
        QVERIFY(QRegularExpression("^Version \\d+\\.\\d+\\.\\d+$").match(texts[1]).hasMatch());
        QCOMPARE(texts[2], QStringLiteral("Weitere Informationen zum Programm unter:"));
    }

    void activationRestoresAMinimisedWindow()
    {
        frmMain window;
        window.showMinimized();
        QApplication::setActiveWindow(&window);
        QTest::qWait(10);
        QVERIFY(!window.isMinimized());
    }
};

BREVANTO_GUI_TEST_MAIN(tst_mainwindow_behaviour)
#include "tst_mainwindow_behaviour.moc"
