/*
 * Tests modEMailValidator. GetEMailAddressError returns an empty string for an accepted address
 * and otherwise one of the messages held in the constants below; ValidateEMailAddress shows that
 * message in a box and returns false. The data rows also show which rule reports first when an
 * address breaks several: forbidden characters before the at-sign count, and the at-sign count
 * before leading dots. The character-class functions are checked over every code point below
 * 0x180. MessageBoxRecorder catches the box so it does not block.
 */
#include "MessageBoxRecorder.h"
#include "TestMain.h"
#include "address/modEMailValidator.h"

#include <string_view>

namespace {
const QString kCharacters = QStringLiteral("Unzulässige Zeichen in der eMail-Adresse.");
const QString kPresence = QStringLiteral("Das '@' und der DOT (.) müssen in der eMail-Adresse enthalten sein.");
const QString kOneAt = QStringLiteral("Es darf nur ein '@' enthalten sein!");
const QString kEnds = QStringLiteral("Unzulässige Zeichen am Anfang oder Ende der eMail-Adresse!");
const QString kAroundAt = QStringLiteral("Der '@' ist vor oder hinter einem unzulässigen Zeichen.");
const QString kDots = QStringLiteral("Es dürfen nicht mehrere DOTs (.) hintereinander vorkommen.");
const QString kLastLabel = QStringLiteral("Die Anzahl der Zeichen hinter dem letzten DOT (.) ist unzulässig!");
} // namespace

class tst_emailvalidator : public QObject {
    Q_OBJECT
private slots:
    void addressError_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addRow("valid") << "max.muster@example.de" << QString();
        QTest::addRow("short") << "a@b.de" << QString();
        QTest::addRow("slash and tilde inside") << "a/b~c@ex-am_ple.d/e" << QString();
        QTest::addRow("one character after the dot") << "a@b.c" << QString();
        QTest::addRow("three characters after the dot") << "a@b.com" << QString();
        QTest::addRow("empty") << "" << kPresence;
        QTest::addRow("blank") << "max muster@example.de" << kCharacters;
        // The umlaut in the local part is reported ahead of the leading dot and the doubled at
        // sign, so the character check runs first.
        QTest::addRow("umlaut with other faults") << ".müller@@x" << kCharacters;
        QTest::addRow("plus address") << "anna+verein@example.org" << QString();
        // Each character allowed only in the local part yields four rows: accepted inside the
        // local part, a character error in the domain, an ends error at the start and an around-at
        // error right before @.
        for (const char special : std::string_view("!#$%&'*+=?^`{|}")) {
            const QString local = QStringLiteral("max%1news").arg(QLatin1Char(special));
            QTest::addRow("%c in the local part", special) << local + "@example.de" << QString();
            QTest::addRow("%c in the domain", special) << "max@exa" + local + ".de" << kCharacters;
            QTest::addRow("%c at the start", special) << QLatin1Char(special) + local + "@example.de" << kEnds;
            QTest::addRow("%c before @", special) << local + QLatin1Char(special) + "@example.de" << kAroundAt;
        }
        QTest::addRow("all dot-atom characters at once") << "a.b!#$%&'*+-/=?^_`{|}~z@example.de" << QString();
        QTest::addRow("plus with a blank") << "max+news @example.de" << kCharacters;
        QTest::addRow("plus without @") << "max+news.example.de" << kPresence;
        QTest::addRow("plus before two @") << "max+news@x@example.de" << kOneAt;
        QTest::addRow("plus between two @") << "max@x+y@example.de" << kOneAt;
        QTest::addRow("plus before two dots") << "max+news..x@example.de" << kDots;
        QTest::addRow("quote stays forbidden") << "\"max\"@example.de" << kCharacters;
        QTest::addRow("comma stays forbidden") << "max,news@example.de" << kCharacters;
        QTest::addRow("parenthesis stays forbidden") << "max(news)@example.de" << kCharacters;
        QTest::addRow("leading blank") << " max@example.de" << kCharacters;
        QTest::addRow("trailing blank") << "max@example.de " << kCharacters;
        QTest::addRow("nul") << QStringLiteral("max@exa") + QChar(0) + QStringLiteral("mple.de") << kCharacters;
        QTest::addRow("outside latin-1 in the local part") << QStringLiteral("m\u4E2Dx@example.de") << kCharacters;
        QTest::addRow("surrogate pair in the local part") << QStringLiteral("m\U0001F600x@example.de") << kCharacters;
        QTest::addRow("no @") << "max.example.de" << kPresence;
        QTest::addRow("no dot") << "max@example" << kPresence;
        // Two at signs outrank the leading dot, so the at-sign count is checked before the ends.
        QTest::addRow("two @ before a leading dot") << ".max@x@example.de" << kOneAt;
        QTest::addRow("leading dot") << ".max@example.de" << kEnds;
        QTest::addRow("trailing hyphen") << "max@example.de-" << kEnds;
        QTest::addRow("leading @") << "@max.de" << kEnds;
        QTest::addRow("dot before @") << "max.@example.de" << kAroundAt;
        QTest::addRow("hyphen after @") << "max@-example.de" << kAroundAt;
        QTest::addRow("two dots in the local part") << "max..muster@example.de" << kDots;
        QTest::addRow("two dots in the domain") << "max@example..de" << kDots;
        // When the only dot lies before @, the last-label rule judges the text after it:
        // 'muster@example' fails while 'm@d' passes.
        QTest::addRow("dot only before @, long rest") << "max.muster@example" << kLastLabel;
        QTest::addRow("dot only before @, short rest") << "max.m@d" << QString();
        QTest::addRow("empty last label") << "max@example." << kEnds;
        QTest::addRow("info") << "info@firma.info" << QString();
        QTest::addRow("berlin") << "anna@studio.berlin" << QString();
        QTest::addRow("online") << "team@example.online" << QString();
        // 63 characters after the last dot pass and 64 fail.
        QTest::addRow("63 characters after the dot") << "a@b." + QString(63, 'x') << QString();
        QTest::addRow("64 characters after the dot") << "a@b." + QString(64, 'x') << kLastLabel;
        // Umlauts are accepted in the domain, in capitals too, as are non-Latin top-level domains,
        // while the same letters in the local part are a character error.
        QTest::addRow("umlaut domain") << "info@müller-bau.de" << QString();
        QTest::addRow("umlaut domain in capitals") << "INFO@MÜLLER-BAU.DE" << QString();
        QTest::addRow("chinese top-level domain") << "a@b.中国" << QString();
        QTest::addRow("umlaut in the local part") << "müller@bau.de" << kCharacters;
        // When an umlaut domain has no ASCII form, the character error is reported instead of the
        // dots or length error the same shape would give in plain ASCII.
        QTest::addRow("umlaut domain with two dots, no ASCII form") << "info@müller..de" << kCharacters;
        QTest::addRow("umlaut label too long for an ASCII form") << "a@" + QString(60, u'ü') + ".de" << kCharacters;
        QTest::addRow("umlaut domain with a plus") << "info@mü+ller.de" << kCharacters;
        // Once an ASCII form exists, the later rules judge it; here the trailing dot gives the
        // ends error.
        QTest::addRow("umlaut domain, ASCII form fails a later rule") << "info@müller.de." << kEnds;
        QTest::addRow("umlaut word without @") << "müller.de" << kCharacters;
    }
    void addressError()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        QCOMPARE(modEMailValidator::GetEMailAddressError(address), error);
    }

    void hugeText()
    {
        // 1 << 20 is 1,048,576 letters, so both the accepted case and the failing ending are run
        // on a very long local part.
        const QString local(1 << 20, u'a');
        QCOMPARE(modEMailValidator::GetEMailAddressError(local + QStringLiteral("@b.de")), QString());
        QCOMPARE(modEMailValidator::GetEMailAddressError(local + QStringLiteral("@b.")), kEnds);
    }

    void characterClasses()
    {
        QString alphanumeric, special, localPart;
        // Every code point below 0x180 goes through each class, so the expected strings list
        // exactly the members in that range in code order; accented letters there belong to none.
        for (char16_t code = 0; code < 0x180; ++code) {
            if (modEMailValidator::IsAlphaNumeric(QChar(code)))
                alphanumeric += QChar(code);
            if (modEMailValidator::IsAllowedSpecialChar(QChar(code)))
                special += QChar(code);
            if (modEMailValidator::IsLocalPartSpecialChar(QChar(code)))
                localPart += QChar(code);
        }
        QCOMPARE(alphanumeric, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The at sign and the dot count as allowed specials, while the local-part characters form
        // a class of their own.
        QCOMPARE(special, QStringLiteral("-./@_~"));
        QCOMPARE(localPart, QStringLiteral("!#$%&'*+=?^`{|}"));
    }

    void validateShowsTheMessage()
    {
        MessageBoxRecorder boxes;
        // One failing call shows exactly one information box whose text is a fixed heading, a
        // blank line and the rule's message.
        QVERIFY(!modEMailValidator::ValidateEMailAddress(QStringLiteral("max@example.") + QString(64, 'x')));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Keine gültige eMail-Adresse!\n\n") + kLastLabel);
        QCOMPARE(boxes.last().title, QStringLiteral("Empfänger hinzufügen"));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Information);
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::Ok);

        QVERIFY(modEMailValidator::ValidateEMailAddress(QStringLiteral("max@example.de")));
        // A valid address adds no box, so the count stays at 1.
        QCOMPARE(boxes.count(), 1);
    }
};

BREVANTO_TEST_MAIN(tst_emailvalidator)
#include "tst_emailvalidator.moc"
