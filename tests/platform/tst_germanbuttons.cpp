/*
 * Checks the captions of message boxes shown through the program's showMessageBox. They stay
 * English without Qt's German translation and turn German once it is installed. buttonTextsOf
 * queues a zero-delay timer before opening the real modal box; the timer runs inside the box's
 * event loop, reads the captions and rejects the box, which lets showMessageBox return.
 */
#include "GuiTestMain.h"
#include "platform/MessageBox.h"
#include "platform/QtGermanTexts.h"
#include "platform/QtMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Shows a real box as the program shows it and returns the captions of its buttons, read
// while it is open, in the order Yes, No, OK, Cancel, Help.
QStringList buttonTextsOf(platform::BoxButtons buttons)
{
    QStringList texts;
    // This must be queued before showMessageBox, which blocks in the box's own loop until the
    // lambda rejects it.
    QTimer::singleShot(0, qApp, [&texts] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY2(box, "no message box is open");
        for (QMessageBox::StandardButton which :
             {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Help}) {
            if (QAbstractButton *button = box->button(which))
                texts << button->text();
        }
        box->reject();
    });
    platform::showMessageBox(QStringLiteral("Wirklich?"), platform::kAppTitle, platform::BoxIcon::Question, buttons);
    return texts;
}

} // namespace

class tst_germanbuttons : public QObject {
    Q_OBJECT
private slots:
    // Routes showMessageBox to real QMessageBox widgets, which buttonTextsOf needs to find as the
    // active modal widget.
    void initTestCase() { platform::installQtMessageBox(); }

    // Runs first: once loaded, the German texts stay for the rest of the process.
    void withoutTheTranslationTheButtonsStayEnglish()
    {
        QTemporaryDir empty;
        // An empty folder holds no translation file, so installing reports false and nothing is
        // loaded.
        QVERIFY(!platform::installGermanQtTexts(empty.path()));
        QCOMPARE(buttonTextsOf(platform::BoxButtons::YesNo), (QStringList{"&Yes", "&No"}));
    }

    void standardButtonsAreGerman_data()
    {
        QTest::addColumn<platform::BoxButtons>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::addRow("question") << platform::BoxButtons::YesNo << QStringList{"&Ja", "&Nein"};
        QTest::addRow("question with cancel")
            << platform::BoxButtons::YesNoCancel << QStringList{"&Ja", "&Nein", "Abbrechen"};
        QTest::addRow("ok and cancel") << platform::BoxButtons::OkCancel << QStringList{"OK", "Abbrechen"};
        QTest::addRow("ok and help") << platform::BoxButtons::OkHelp << QStringList{"OK", "Hilfe"};
    }
    void standardButtonsAreGerman()
    {
        QFETCH(platform::BoxButtons, buttons);
        QFETCH(QStringList, texts);
        // The static makes the default installation happen only once across all data rows.
        static const bool loaded = platform::installGermanQtTexts();
        QVERIFY2(loaded, "qtbase_de.qm is missing: install the package qt6-translations-l10n");
        QCOMPARE(buttonTextsOf(buttons), texts);
    }
};

BREVANTO_GUI_TEST_MAIN(tst_germanbuttons)
#include "tst_germanbuttons.moc"
