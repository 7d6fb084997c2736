#include "MessageBoxRecorder.h"
#include "TestMain.h"
#include "crypto/modEncrypt.h"
#include "platform/CodePage.h"
#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct Case {
    QString password;
    QString key;
};

QList<Case> knownAnswerCases()
{
    QString everyByte;
    for (char16_t c = 1; c < 0x100; ++c)
        if (c < 0x80 || c >= 0xA0)
            everyByte += QChar(c);
    return {
        {QStringLiteral("geheim"), modEncrypt::kDefaultKey},
        {QStringLiteral("pass wort mit Blanks"), modEncrypt::kDefaultKey},
        {QStringLiteral("Grüße € „zitiert“"), modEncrypt::kDefaultKey},
        {everyByte, modEncrypt::kDefaultKey},
        {QStringLiteral("kurzer Schlüssel"), QStringLiteral("k")},
        {QStringLiteral("zehn"), QStringLiteral("0123456789")},
        {QStringLiteral("elf"), QStringLiteral("0123456789A")},
        {QStringLiteral("sechzehn"), QStringLiteral("Schlüssel16Bytes")},
        {QString(300, u'x'), QStringLiteral("abcdefghijklmnop")},
        {QStringLiteral("ohne Schlüssel"), QString()},
    };
}

// The stored texts as computed by the independent script.
QStringList pythonAnswers(const QList<Case> &cases)
{
    QJsonArray pairs;
    for (const Case &c : cases)
        pairs.append(QJsonArray{c.password, c.key});
    QByteArray output;
    const int exitCode = testing::runPython({testing::testsDir() + QStringLiteral("/crypto/pc1.py")}, &output,
                                            QJsonDocument(pairs).toJson());
    if (exitCode != 0)
        qFatal("the known-answer script failed");
    QStringList answers;
    for (const QJsonValue &answer : QJsonDocument::fromJson(output).array())
        answers.append(answer.toString());
    return answers;
}

bool isStoredForm(const QString &stored)
{
    for (QChar c : stored)
        if (c < u'a' || c > u'p')
            return false;
    return true;
}

} // namespace

class tst_encrypt : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers()
    {
        const QList<Case> cases = knownAnswerCases();
        const QStringList answers = pythonAnswers(cases);
        QCOMPARE(answers.size(), cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const QString stored = modEncrypt::Encrypt(c.password, c.key);
            QCOMPARE(stored, answers[i]);
            QCOMPARE(stored.size(), 2 * c.password.size());
            QVERIFY(isStoredForm(stored));
            QCOMPARE(modEncrypt::Decrypt(answers[i], c.key), c.password);
        }
    }

    void emptyInput()
    {
        MessageBoxRecorder boxes;
        QCOMPARE(modEncrypt::Encrypt(QString(), modEncrypt::kDefaultKey), QString());
        QCOMPARE(modEncrypt::Decrypt(QString(), modEncrypt::kDefaultKey), QString());
        QCOMPARE(boxes.count(), 0);
    }

    void keyPadding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("padded");
        QTest::addRow("short form") << "abc"
                                    << "abc       ";
        QTest::addRow("long form") << "abcdefghijk"
                                   << "abcdefghijk     ";
    }
    void keyPadding()
    {
        QFETCH(QString, key);
        QFETCH(QString, padded);
        const QString password = QStringLiteral("Geheimnis");
        QCOMPARE(modEncrypt::Encrypt(password, key), modEncrypt::Encrypt(password, padded));
        QCOMPARE(modEncrypt::Encrypt(password, key), modEncrypt::Encrypt(password, key));
    }
    void elevenCharactersSwitchToTheLongForm()
    {
        const QString password = QStringLiteral("Geheimnis");
        QVERIFY(modEncrypt::Encrypt(password, QStringLiteral("0123456789")) !=
                modEncrypt::Encrypt(password, QStringLiteral("0123456789 ")));
    }

    void sharedStartGivesSharedLetters()
    {
        const QString shorter = modEncrypt::Encrypt(QStringLiteral("geheim"), modEncrypt::kDefaultKey);
        const QString longer = modEncrypt::Encrypt(QStringLiteral("geheim123"), modEncrypt::kDefaultKey);
        QVERIFY(longer.startsWith(shorter));
    }

    void keyOfSeventeenCharacters()
    {
        MessageBoxRecorder boxes;
        const QString key(17, u'k');
        QCOMPARE(modEncrypt::Encrypt(QStringLiteral("geheim"), key), QString());
        QCOMPARE(modEncrypt::Decrypt(QStringLiteral("abcd"), key), QString());
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("Das Passwort darf maximal nur 16 Zeichen lang sein."));
        QCOMPARE(boxes.last().title, QStringLiteral("Brevanto"));
        QCOMPARE(boxes.last().buttons, platform::BoxButtons::Ok);

        QVERIFY(!modEncrypt::Encrypt(QStringLiteral("geheim"), QString(16, u'k')).isEmpty());
        QCOMPARE(boxes.count(), 2);
    }

    void roundTripOfEveryByte()
    {
        QString everyCharacter;
        for (int b = 0; b < 256; ++b)
            everyCharacter += platform::fromWindows1252(QByteArray(1, char(b)));
        for (const QString &key : {QStringLiteral("k"), QStringLiteral("Schlüssel16Bytes")})
            QCOMPARE(modEncrypt::Decrypt(modEncrypt::Encrypt(everyCharacter, key), key), everyCharacter);
    }

    void decryptTakesAnyText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("length");
        QTest::addRow("odd length") << "abc" << 1;
        QTest::addRow("letters outside a-p") << "zz!~" << 2;
        QTest::addRow("nul") << QString(4, QChar(0)) << 2;
        QTest::addRow("outside latin-1") << QStringLiteral("\u4E2D\U0001F600") << 1;
        QTest::addRow("megabyte") << QString(1 << 20, u'q') << (1 << 19);
    }
    void decryptTakesAnyText()
    {
        QFETCH(QString, stored);
        QFETCH(int, length);
        MessageBoxRecorder boxes;
        QCOMPARE(modEncrypt::Decrypt(stored, modEncrypt::kDefaultKey).size(), length);
        QCOMPARE(boxes.count(), 0);
    }

    void keyIsASetting()
    {
        QCOMPARE(modEncrypt::kDefaultKey.size(), 10);
        QCOMPARE(modEncrypt::PasswordKey(), modEncrypt::kDefaultKey);
        platform::SaveSetting(platform::kAppName, platform::kSection, modEncrypt::kKeySetting, "eigener");
        QCOMPARE(modEncrypt::PasswordKey(), QStringLiteral("eigener"));
    }
};

BREVANTO_TEST_MAIN(tst_encrypt)
#include "tst_encrypt.moc"
