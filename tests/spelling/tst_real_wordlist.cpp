#include "GuiTestMain.h"
#include "ManPageText.h"
#include "MessageBoxRecorder.h"
#include "platform/CodePage.h"
#include "platform/PlainTextField.h"
#include "spelling/SpellWords.h"
#include "spelling/clsSpell.h"
#include "spelling/frmCheck.h"
#include "spelling/modSpellCheck.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

namespace {
const QString kPage = QStringLiteral("/usr/share/man/de/man1/ls.1.gz");
}

// The dictionary seeded from the system's German word list and hunspell's German dictionary,
// on a real German text.
class tst_real_wordlist : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(modSpellCheck::kSystemWordList))
            QFAIL("/usr/share/dict/ngerman is missing: install the Debian package wngerman");
        if (!QFile::exists(QStringLiteral("/usr/share/hunspell/de_DE.dic")))
            QFAIL("hunspell's German dictionary is missing: install the Debian package hunspell-de-de");
        if (QStandardPaths::findExecutable(QStringLiteral("unmunch")).isEmpty())
            QFAIL("unmunch is missing: install the Debian package hunspell-tools");
        if (!QFile::exists(kPage))
            QFAIL("the German manual pages are missing: install the Debian package manpages-de");
    }

    void seededDictionaryAcceptsARealText()
    {
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        field.setText(manpage::pageText(kPage));
        clsSpell spell(std::make_unique<frmCheck>());
        spell.setTextBox(&field);
        auto &dialog = *static_cast<frmCheck *>(spell.SpellCheckerForm());
        MessageBoxRecorder boxes;

        QFile list(modSpellCheck::kSystemWordList);
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QByteArray systemList = platform::toWindows1252(QString::fromUtf8(list.readAll()).replace("\n", "\r\n"));
        const QString path = modSpellCheck::DefaultDictionaryPath();
        QVERIFY(!QFile::exists(path));
        spell.SpellCheck(false);

        // Seeded once, in Windows-1252 with CR LF: the system word list first, then the full
        // forms of hunspell's dictionary that it lacks (mildste is one).
        QFile seeded(path);
        QVERIFY(seeded.open(QIODevice::ReadOnly));
        const QByteArray bytes = seeded.readAll();
        QVERIFY(bytes.startsWith(systemList.first(40)));
        QCOMPARE(bytes.count("\r\n"), bytes.count('\n'));
        QVERIFY(bytes.count("\r\n") > 356010);
        QVERIFY(bytes.contains("\r\nVerzeichnis\r\n"));
        QVERIFY(bytes.contains(platform::toWindows1252(u"\r\nÄnderung\r\n")));
        QVERIFY(bytes.indexOf("\r\nmildste\r\n") > bytes.indexOf(platform::toWindows1252(u"\r\nüppigstes\r\n")));

        // Common words of the page are known, as are most of its words (the rest are mostly
        // English option names and the translators' names).
        const QString text = field.text();
        for (const char *word : {"die", "der", "und", "nicht", "werden", "Datei", "Verzeichnis", "Einträge",
                                 "auflisten", "Größen", "ausgeben", "sortieren", "Änderung"}) {
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
            QVERIFY2(modSpellCheck::IsCorrectWord(QString::fromUtf8(word)), word);
        }
        // Compounds of known words, and suggestions closest first.
        for (const char *word : {"Jahreshauptversammlung", "Mitgliederbeitrag", "Vereinsvorsitzende", "E-Mail-Adresse"})
            QVERIFY2(modSpellCheck::IsCorrectWord(QString::fromUtf8(word)), word);
        QCOMPARE(modSpellCheck::ListAlternates(QStringLiteral("Verzeichnsi")).items.value(0),
                 QStringLiteral("Verzeichnis"));
        QCOMPARE(modSpellCheck::ListAlternates(QStringLiteral("Strasse")).items.value(0), QStringLiteral("Straße"));
        int words = 0, known = 0;
        for (int start = 0; start < text.size();) {
            const int divider = SpellWords::getNextWordDivider(text, start + 1);
            const QString word = text.mid(start, qMin(divider, int(text.size())) - start);
            if (word.size() > 1 && std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter(); })) {
                ++words;
                known += modSpellCheck::IsCorrectWord(word) ? 1 : 0;
            }
            start = divider + 1;
        }
        qInfo("%d of %d words known", known, words);
        QVERIFY(words > 800);
        QVERIFY2(known >= words * 78 / 100, qPrintable(QStringLiteral("%1 of %2 known").arg(known).arg(words)));

        // The dialog walks the whole page word by word to the end.
        QVERIFY(dialog.isVisible());
        int flagged = 0;
        int lastPosition = -1;
        while (dialog.isVisible() && flagged < 5000) {
            ++flagged;
            QVERIFY(field.selStart() > lastPosition);
            lastPosition = field.selStart();
            QCOMPARE(field.selText(), dialog.findChild<QLineEdit *>("txtWord")->text());
            dialog.findChild<QPushButton *>("cmdIgnore")->click();
        }
        qInfo("%d words flagged", flagged);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Rechtschreibprüfung abgeschlossen."));
    }
};

BREVANTO_GUI_TEST_MAIN(tst_real_wordlist)
#include "tst_real_wordlist.moc"
