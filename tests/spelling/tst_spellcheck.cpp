#include "GuiTestMain.h"
#include "MessageBoxRecorder.h"
#include "platform/PlainTextField.h"
#include "spelling/SpellCheckRun.h"
#include "spelling/clsSpell.h"
#include "spelling/frmCheck.h"
#include "spelling/modSpellCheck.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QByteArray kWords = "Das\r\nist\r\nein\r\nHaus\r\ngut\r\ndann\r\nund\r\nda\r\nz.B.\r\ngeht's\r\ngehen\r\nes\r\n";

// An editor's text field with a spell checker on it, as the editor sets them up.
struct Checker {
    explicit Checker(const QString &dictionary, const QString &text, int caret = 0)
    {
        field.setText(text);
        field.setSelStart(caret);
        spell.setDictionary(dictionary);
        spell.setTextBox(&field);
    }
    frmCheck &dialog() const { return *static_cast<frmCheck *>(spell.SpellCheckerForm()); }
    template <typename T> T *control(const char *name) const
    {
        T *found = dialog().findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("control %s is missing", name);
        return found;
    }
    void click(const char *name) const { control<QPushButton>(name)->click(); }
    QString flagged() const { return control<QLineEdit>("txtWord")->text(); }
    QString changeTo() const { return control<QLineEdit>("txtChangeTo")->text(); }
    QStringList suggestions() const
    {
        QStringList items;
        auto *list = control<QListWidget>("lstSuggestions");
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }

    QPlainTextEdit edit;
    platform::PlainTextField field{&edit};
    clsSpell spell{std::make_unique<frmCheck>()};
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The spell-check run through the real dialog over a real text widget.
class tst_spellcheck : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_dictionary;

private slots:
    void init()
    {
        m_dictionary = m_dir.filePath(QStringLiteral("woerterbuch.txt"));
        QFile file(m_dictionary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kWords);
    }

    void dialogHasItsControls()
    {
        Checker c(m_dictionary, "Das ist Hauss");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.dialog().windowTitle(), QStringLiteral("Rechtschreibung"));
        QVERIFY(c.dialog().isVisible());
        const QList<QPair<const char *, QString>> buttons = {{"cmdChange", "Än&dern"},
                                                             {"cmdIgnore", "Ig&norieren"},
                                                             {"cmdIgnoreAll", "Ni&e ändern"},
                                                             {"cmdAdd", "&Hinzufügen"},
                                                             {"cmdClose", "&Beenden"}};
        for (const auto &[name, caption] : buttons)
            QCOMPARE(c.control<QPushButton>(name)->text(), caption);
        QVERIFY(c.control<QPushButton>("cmdChange")->isDefault());
        QVERIFY(c.control<QLineEdit>("txtWord")->isReadOnly());
        QVERIFY(c.dialog().windowFlags() & Qt::WindowStaysOnTopHint);
        c.spell.setShowOnTop(false);
        QVERIFY(!(c.dialog().windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(c.dialog().isVisible());
    }

    // Which word the run stops at first, from the start of the text; empty: none.
    void firstFlaggedWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flagged");
        QTest::addRow("unknown word") << "Das ist ein Hauss"
                                      << "Hauss";
        QTest::addRow("small letter after period and blank") << "Das ist gut. dann"
                                                             << "dann";
        QTest::addRow("small letter right after period") << "Das ist gut.dann"
                                                         << "dann";
        QTest::addRow("not after z.B.") << "Das ist z.B. dann"
                                        << "";
        QTest::addRow("not after period and line break") << "Das ist gut.\r\ndann"
                                                         << "";
        QTest::addRow("not after period and two blanks") << "Das ist gut.  dann"
                                                         << "";
        QTest::addRow("only the word at the sentence start") << "Gut. Das ist"
                                                             << "";
        QTest::addRow("first word of the text") << "dann ist es gut"
                                                << "dann";
        QTest::addRow("text begins with a blank") << " Hauss"
                                                  << "Hauss";
        QTest::addRow("text begins with a line break") << "\r\nDas ist Hauss"
                                                       << "Hauss";
        QTest::addRow("numbers are never flagged") << "Das 2te 3D 1990er 0 -5 ist"
                                                   << "";
        QTest::addRow("a dash between words") << "Das - ist"
                                              << "";
        QTest::addRow("geht's and z.B. are words") << "Das geht's z.B. gut"
                                                   << "";
        QTest::addRow("HAUS in capitals is wrong") << "Das HAUS"
                                                   << "HAUS";
        QTest::addRow("gehen in any case") << "Das GEHEN Gehen gehen"
                                           << "";
    }
    void firstFlaggedWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, flagged);
        Checker c(m_dictionary, text);
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        if (flagged.isEmpty()) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("Rechtschreibprüfung abgeschlossen."));
            QVERIFY(!c.dialog().isVisible());
            return;
        }
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(c.flagged(), flagged);
        QCOMPARE(c.field.selText(), flagged);
    }

    void markupIsPassedOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("flagged");
        QTest::addRow("tags, attribute values, entities")
            << "<html><body><p class=\"Hauss\">Das&nbsp;ist<br>ein Haus</p><!-- Hauss --></body></html>" << true << "";
        QTest::addRow("a real error between tags") << "<p>Das ist ein <b>Hauss</b></p>" << true << "Hauss";
        QTest::addRow("placeholder of serial mail") << "Das ist {{Vorname}}, {{Hauss}}" << false << "";
        QTest::addRow("tags are text in a plain message") << "Das <p> ist" << false << "p";
    }
    void markupIsPassedOver()
    {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QFETCH(QString, flagged);
        Checker c(m_dictionary, text);
        MessageBoxRecorder boxes;
        c.spell.setHtmlMarkup(html);
        c.spell.SpellCheck(false);
        QCOMPARE(c.flagged(), flagged.isEmpty() ? QString() : flagged);
        QCOMPARE(boxes.count(), flagged.isEmpty() ? 1 : 0);
        if (!flagged.isEmpty())
            QCOMPARE(c.field.selText(), flagged);
    }

    void smallLetterOffersTheWordItself()
    {
        Checker c(m_dictionary, "Das ist gut. dann");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.suggestions(), QStringList{"dann"});
        QCOMPARE(c.changeTo(), QStringLiteral("dann"));
        QVERIFY(c.control<QPushButton>("cmdAdd")->isHidden());
        QVERIFY(c.control<QPushButton>("cmdIgnoreAll")->isHidden());
        c.control<QLineEdit>("txtChangeTo")->setText("Dann");
        c.click("cmdChange");
        QCOMPARE(c.field.text(), QStringLiteral("Das ist gut. Dann"));
        QCOMPARE(boxes.count(), 1);
    }

    void wrapsAroundFromTheMiddle()
    {
        const QString text = "Fehla ist da und Irtum";
        Checker c(m_dictionary, text, int(text.indexOf("da")));
        MessageBoxRecorder boxes;
        QSignalSpy done(&c.spell, &clsSpell::CompleteSpellCheck);
        c.spell.SpellCheck(false);
        QCOMPARE(c.flagged(), QStringLiteral("Irtum"));
        QVERIFY(!c.control<QPushButton>("cmdAdd")->isHidden());
        c.click("cmdIgnore");
        QCOMPARE(c.flagged(), QStringLiteral("Fehla"));
        QCOMPARE(c.field.selStart(), 0);
        c.click("cmdIgnore");
        QCOMPARE(done.count(), 1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Information);
        QCOMPARE(boxes.last().title, QStringLiteral("Rechtschreibung"));
        QVERIFY(!c.dialog().isVisible());
        QCOMPARE(c.field.selLength(), 0);
    }

    void caretAtStartMakesOnePass()
    {
        Checker c(m_dictionary, "Fehla ist da und Irtum");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.flagged(), QStringLiteral("Fehla"));
        c.click("cmdIgnore");
        QCOMPARE(c.flagged(), QStringLiteral("Irtum"));
        c.click("cmdIgnore");
        QCOMPARE(boxes.count(), 1);
    }

    void changeReplacesAndExaminesTheNewText()
    {
        Checker c(m_dictionary, "Das Hauss und Hauss");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.suggestions(), QStringList{"Haus"});
        QCOMPARE(c.changeTo(), QStringLiteral("Haus"));
        c.control<QLineEdit>("txtChangeTo")->setText("Hausxx");
        c.click("cmdChange");
        // The inserted text is examined again.
        QCOMPARE(c.field.text(), QStringLiteral("Das Hausxx und Hauss"));
        QCOMPARE(c.flagged(), QStringLiteral("Hausxx"));
        c.control<QLineEdit>("txtChangeTo")->setText("Haus");
        c.click("cmdChange");
        QCOMPARE(c.flagged(), QStringLiteral("Hauss"));
        QCOMPARE(c.field.selStart(), 13);
        QTest::keyClick(c.control<QLineEdit>("txtChangeTo"), Qt::Key_Return); // "Än&dern" is the default
        QCOMPARE(c.field.text(), QStringLiteral("Das Haus und Haus"));
        QCOMPARE(boxes.count(), 1);
    }

    void longerReplacementsStillReachTheEnd()
    {
        // The run ends where the text ends, even after a replacement made it longer.
        Checker c(m_dictionary, "Hauss da Fehla");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        c.control<QLineEdit>("txtChangeTo")->setText("Haus und Haus und Haus");
        c.click("cmdChange");
        QCOMPARE(c.flagged(), QStringLiteral("Fehla"));
    }

    void hostCanCancelAChange()
    {
        Checker c(m_dictionary, "Das Hauss");
        MessageBoxRecorder boxes;
        connect(&c.spell, &clsSpell::BeforeChange, this, [](bool &cancel) { cancel = true; });
        c.spell.SpellCheck(false);
        c.click("cmdChange");
        QCOMPARE(c.field.text(), QStringLiteral("Das Hauss"));
        QVERIFY(c.dialog().isVisible());
    }

    void ignoreAllAcceptsWithoutSaving()
    {
        Checker c(m_dictionary, "Hauss und Hauss");
        MessageBoxRecorder boxes;
        QSignalSpy saves(&c.spell, &clsSpell::BeforeSave);
        c.spell.SpellCheck(false);
        c.click("cmdIgnoreAll");
        QCOMPARE(boxes.count(), 1); // the second Hauss passed
        c.spell.SpellCheck(true);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(saves.count(), 0);
        QCOMPARE(readFile(m_dictionary), kWords);
    }

    void addedWordIsSavedOnceAndKeptAcrossStarts()
    {
        {
            Checker c(m_dictionary, "Bärchen und Bärchen");
            MessageBoxRecorder boxes;
            QSignalSpy saves(&c.spell, &clsSpell::BeforeSave);
            c.spell.SpellCheck(false);
            c.click("cmdAdd");
            QCOMPARE(boxes.count(), 1); // the second one is known now
            QCOMPARE(saves.count(), 1);
            c.spell.SpellCheck(true);
            c.click("cmdClose");
            QCOMPARE(saves.count(), 1);
        }
        QCOMPARE(readFile(m_dictionary), kWords + "B\xe4rchen\r\n");
        Checker next(m_dictionary, "Bärchen");
        MessageBoxRecorder boxes;
        next.spell.SpellCheck(false);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(readFile(m_dictionary), kWords + "B\xe4rchen\r\n");
    }

    void hostCanCancelTheSave()
    {
        Checker c(m_dictionary, "Bärchen ist");
        MessageBoxRecorder boxes;
        connect(&c.spell, &clsSpell::BeforeSave, this, [](bool &cancel) { cancel = true; });
        c.spell.SpellCheck(false);
        c.click("cmdAdd");
        QCOMPARE(readFile(m_dictionary), kWords);
    }

    void addingAKnownWordIsRefused()
    {
        Checker c(m_dictionary, "Das");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false); // loads the dictionary
        boxes.clear();
        c.spell.AddCustomItem("Gehen");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Dieser Eintrag existiert bereits!"));
        QVERIFY(!c.spell.run()->bDictChanged());
    }

    void customWordsAreSavedWhenTheObjectEnds()
    {
        {
            Checker c(m_dictionary, "Das");
            MessageBoxRecorder boxes;
            c.spell.SpellCheck(false);
            c.spell.AddCustomItem("Zwerg");
            QVERIFY(modSpellCheck::IsCorrectWord("zwerg"));
        }
        QCOMPARE(readFile(m_dictionary), kWords + "zwerg\r\n");
    }

    void closeKeepsTheCaretAndAsksToSave()
    {
        Checker c(m_dictionary, "Das Hauss ist");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.field.selLength(), 5);
        QTest::keyClick(&c.dialog(), Qt::Key_Escape);
        QVERIFY(!c.dialog().isVisible());
        QCOMPARE(c.field.selStart(), 4);
        QCOMPARE(c.field.selLength(), 0);
        QCOMPARE(boxes.count(), 0);
    }

    void suggestionListFollowsTyping()
    {
        QFile file(m_dictionary);
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hose\r\nHase\r\nHusse\r\n");
        file.close();
        Checker c(m_dictionary, "Hasse");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        auto *list = c.control<QListWidget>("lstSuggestions");
        // Closest first: a doubled letter, a changed vowel, both, two changes.
        QCOMPARE(c.suggestions(), QStringList({"Hase", "Husse", "Hose", "Haus"}));
        c.control<QLineEdit>("txtChangeTo")->selectAll();
        QTest::keyClicks(c.control<QLineEdit>("txtChangeTo"), "hu");
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(c.changeTo(), QStringLiteral("hu")); // the list does not write back while typing
        c.control<QLineEdit>("txtChangeTo")->clear();
        QTest::keyClicks(c.control<QLineEdit>("txtChangeTo"), "x");
        QCOMPARE(list->currentRow(), -1);
        const QRect third = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(c.changeTo(), QStringLiteral("Hose"));
        QTest::mouseDClick(c.control<QLineEdit>("txtWord"), Qt::LeftButton);
        QCOMPARE(c.changeTo(), QStringLiteral("Hasse"));
    }

    void wordWithoutRelatives()
    {
        Checker c(m_dictionary, "Das Qwxyz");
        MessageBoxRecorder boxes;
        c.spell.SpellCheck(false);
        QCOMPARE(c.suggestions(), QStringList{"keine Vorschläge"});
        QVERIFY(!c.control<QListWidget>("lstSuggestions")->isEnabled());
        QCOMPARE(c.changeTo(), QStringLiteral("Qwxyz"));
    }

    void invalidTextBox()
    {
        clsSpell spell(std::make_unique<frmCheck>());
        try {
            spell.setTextBox(nullptr);
            QFAIL("a missing text field must be refused");
        } catch (const modSpellCheck::SpellingError &error) {
            QCOMPARE(error.number, int(0x80041388));
            QCOMPARE(error.description, QStringLiteral("Invalid TextBox object."));
        }
    }

    void missingDictionaryIsTriedAgain()
    {
        const QString missing = m_dir.filePath(QStringLiteral("spaeter.txt"));
        Checker c(missing, "Das Hauss");
        MessageBoxRecorder boxes;
        QVERIFY_THROWS_EXCEPTION(modSpellCheck::SpellingError, c.spell.SpellCheck(false));
        QVERIFY(!c.dialog().isVisible());
        QVERIFY(QFile::copy(m_dictionary, missing));
        c.spell.SpellCheck(false);
        QCOMPARE(c.flagged(), QStringLiteral("Hauss"));
    }

    // The scan lets the window work on long texts, and closing the dialog meanwhile stops it.
    void longScanStaysResponsiveAndCanBeStopped()
    {
        const QString text = QString("Das ist gut und da ist es gut ").repeated(100000) + "Hauss";
        Checker c(m_dictionary, text, 4);
        MessageBoxRecorder boxes;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (++ticks == 3)
                c.dialog().close();
        });
        timer.start(1);
        c.spell.SpellCheck(false);
        timer.stop();
        QVERIFY2(ticks >= 3, "the scan did not let the timer run");
        QVERIFY(!c.dialog().isVisible());
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!c.spell.run()->isScanning());
        c.spell.SpellCheck(false);
        QCOMPARE(c.flagged(), QStringLiteral("Hauss"));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_spellcheck)
#include "tst_spellcheck.moc"
