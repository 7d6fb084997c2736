/*
 * Tests the platform layer. It covers Windows-1252 conversion both ways, the settings store and
 * its write batching under the test's XDG folders, the program folder, and the message-box
 * recorder that answers boxes without showing them. It also covers host-name lookup and an ICMP
 * echo to loopback.
 */
#include "MessageBoxRecorder.h"
#include "TestMain.h"
#include "platform/CodePage.h"
#include "platform/HostLookup.h"
#include "platform/IcmpEcho.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <unistd.h>

class tst_platform : public QObject {
    Q_OBJECT
private slots:
    void windows1252_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
        QTest::addRow("umlauts") << QStringLiteral("äöüß") << QByteArray("\xE4\xF6\xFC\xDF");
        QTest::addRow("euro and quotes") << QStringLiteral("€„“…") << QByteArray("\x80\x84\x93\x85");
        // A byte with no Windows-1252 character maps to the control code of the same value, so it
        // survives a round trip.
        QTest::addRow("undefined byte keeps its control") << QString(QChar(0x81)) << QByteArray("\x81");
        QTest::addRow("nul") << QString(QChar(0)) << QByteArray(1, '\0');
    }
    void windows1252()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::toWindows1252(text), bytes);
        QCOMPARE(platform::fromWindows1252(bytes), text);
        QVERIFY(platform::isWindows1252(text));
    }
    void windows1252UnmappableBecomesQuestionMark()
    {
        // A character outside the code page becomes a single ?, and its neighbours are kept.
        QCOMPARE(platform::toWindows1252(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
        QVERIFY(!platform::isWindows1252(QStringLiteral("\u4E2D")));
        QVERIFY(!platform::isLatin1(QStringLiteral("€")));
        QVERIFY(platform::isLatin1(QStringLiteral("ÿ")));
    }
    void allBytesRoundTrip()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // Decoding then encoding must restore all 256 byte values, which relies on the undefined
        // bytes behaving as in the row above.
        QCOMPARE(platform::toWindows1252(platform::fromWindows1252(all)), all);
    }
    void settingsStoreIsPrivateAndPersistent()
    {
        // Guards that settings go to a temporary config folder, not the user's real one.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(QDir::tempPath()));
        QCOMPARE(platform::GetSetting(platform::kAppName, platform::kSection, "Missing", "x"), QStringLiteral("x"));
        QVERIFY(!platform::HasSetting(platform::kAppName, platform::kSection, "Wert"));
        // The leading space of the value must survive saving and reading back.
        platform::SaveSetting(platform::kAppName, platform::kSection, "Wert", " 25");
        QCOMPARE(platform::GetSetting(platform::kAppName, platform::kSection, "Wert"), QStringLiteral(" 25"));
        QVERIFY(platform::HasSetting(platform::kAppName, platform::kSection, "Wert"));
    }
    void settingsSavedInABatchReachTheFileAtItsEnd()
    {
        QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Brevanto/Brevanto.conf");
        const auto fileText = [&file] {
            // Reopens the file on each call so every read sees what is on disk at that moment.
            file.open(QIODevice::ReadOnly);
            const QByteArray text = file.readAll();
            file.close();
            return text;
        };
        {
            const platform::SettingsBatch batch;
            platform::SaveSetting(platform::kAppName, platform::kSection, "Gesammelt", "eins");
            platform::SaveSetting(platform::kAppName, platform::kSection, "Auch", "zwei");
            // While the batch object lives, saved values have not yet reached the file.
            QVERIFY(!fileText().contains("Gesammelt"));
        }
        // Leaving the scope destroys the batch, which writes both values.
        QVERIFY(fileText().contains("Gesammelt=eins"));
        QVERIFY(fileText().contains("Auch=zwei"));
        QCOMPARE(platform::GetSetting(platform::kAppName, platform::kSection, "Auch"), QStringLiteral("zwei"));
    }
    void programFolderExistsInPrivateDataFolder()
    {
        const QString folder = platform::ProgramFolder();
        QVERIFY(QDir(folder).exists());
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }
    void messageBoxRecorderAnswers()
    {
        // No answers every box once the queue is empty; the queued Yes answers the first box only.
        MessageBoxRecorder boxes(platform::BoxAnswer::No);
        boxes.queueAnswer(platform::BoxAnswer::Yes);
        QCOMPARE(platform::showMessageBox("a", "t", platform::BoxIcon::Question, platform::BoxButtons::YesNo),
                 platform::BoxAnswer::Yes);
        QCOMPARE(platform::showMessageBox("b", "t", platform::BoxIcon::Question, platform::BoxButtons::YesNo),
                 platform::BoxAnswer::No);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("b"));
    }
    void hostLookup()
    {
        QCOMPARE(platform::resolveIPv4("127.0.0.1"), QStringLiteral("127.0.0.1"));
        QCOMPARE(platform::resolveIPv4("localhost"), QStringLiteral("127.0.0.1"));
        QCOMPARE(platform::resolveIPv4("no-such-host.invalid"), QString());
        QVERIFY(!platform::localHostName().isEmpty());
    }
    void echoFromLoopback()
    {
        // The target is passed in big-endian form, and the reply's address is compared in that
        // same form.
        const quint32 target = qToBigEndian(QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address());
        const QByteArray data("0123456789abcdefghijklmnopqrstuv");
        const platform::EchoReply reply = platform::sendEcho(target, data, 255);
        // A missing reply is skipped only for users other than root; as root it fails the test.
        if (!reply.received && ::geteuid() != 0)
            QSKIP("this system allows ICMP echo only to root");
        QVERIFY(reply.received);
        QCOMPARE(reply.address, target);
        QCOMPARE(reply.data, data);
    }
};

BREVANTO_TEST_MAIN(tst_platform)
#include "tst_platform.moc"
