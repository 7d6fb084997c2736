/*
 * Tests decodeTextFile and encodeTextFile. Decoding drops a UTF-8 byte-order mark and reads valid
 * UTF-8 as UTF-8, everything else as Windows-1252. Encoding writes Windows-1252 when the text fits
 * and would read back unchanged; otherwise it writes UTF-8 with a byte-order mark.
 */
#include "TestMain.h"
#include "platform/CodePage.h"

// Text files as today's editors and spreadsheets write them, and as the program writes them.
class tst_textfiles : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addRow("windows-1252") << QByteArray("Gr\xFC\xDF"
                                                    "e \x80")
                                      << QStringLiteral("Grüße €");
        QTest::addRow("utf-8") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                             "e \xE2\x82\xAC")
                               << QStringLiteral("Grüße €");
        QTest::addRow("utf-8 with byte-order mark") << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                                                  "e")
                                                    << QStringLiteral("Grüße");
        QTest::addRow("byte-order mark before ascii") << QByteArray("\xEF\xBB\xBF"
                                                                    "anna@x.de\r\n")
                                                      << QStringLiteral("anna@x.de\r\n");
        QTest::addRow("only the byte-order mark") << QByteArray("\xEF\xBB\xBF") << QString();
        QTest::addRow("ascii") << QByteArray("a@b.de\r\n") << QStringLiteral("a@b.de\r\n");
        QTest::addRow("empty") << QByteArray() << QString();
        // Any invalid, cut-off, overlong or surrogate sequence makes the whole input Windows-1252,
        // including valid UTF-8 before it, as the cut-off row shows.
        QTest::addRow("broken sequence is windows-1252") << QByteArray("\xC3\x28") << QStringLiteral("Ã(");
        QTest::addRow("cut-off sequence at the end") << QByteArray("M\xC3\xBC\xC3") << QStringLiteral("MÃ¼Ã");
        QTest::addRow("overlong form is windows-1252") << QByteArray("\xC0\xAF") << QStringLiteral("À¯");
        QTest::addRow("encoded surrogate is windows-1252") << QByteArray("\xED\xA0\x80") << QStringLiteral("í\u00A0€");
        // An embedded NUL neither ends the text nor stops UTF-8 detection.
        QTest::addRow("nul stays") << QByteArray("a\0\xC3\xBC", 4)
                                   << QStringLiteral("a") + QChar(0) + QStringLiteral("ü");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(platform::decodeTextFile(bytes), text);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("ascii") << QStringLiteral("a@b.de\r\n") << QByteArray("a@b.de\r\n");
        QTest::addRow("windows-1252 as today") << QStringLiteral("Grüße €\r\n")
                                               << QByteArray("Gr\xFC\xDF"
                                                             "e \x80\r\n");
        QTest::addRow("outside windows-1252")
            << QStringLiteral("Łódź\r\n") << QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3\x64\xC5\xBA\r\n");
        // In Windows-1252 these would be read back as the UTF-8 of "ä".
        QTest::addRow("windows-1252 that reads as utf-8")
            << QStringLiteral("Ã¤") << QByteArray("\xEF\xBB\xBF\xC3\x83\xC2\xA4");
        // Text beginning with the three characters that a byte-order mark shows as in Windows-1252
        // is also written as UTF-8 with a mark. Its plain Windows-1252 bytes would be taken for a
        // mark and dropped on reading.
        QTest::addRow("starts like a byte-order mark")
            << QStringLiteral("ï»¿x") << QByteArray("\xEF\xBB\xBF\xC3\xAF\xC2\xBB\xC2\xBFx");
        // Empty text gives empty bytes, with no byte-order mark.
        QTest::addRow("empty") << QString() << QByteArray();
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::encodeTextFile(text), bytes);
        // Each encoded form must decode back to the original text, so the choice of encoding is
        // checked against decodeTextFile.
        QCOMPARE(platform::decodeTextFile(bytes), text);
    }
};

BREVANTO_TEST_MAIN(tst_textfiles)
#include "tst_textfiles.moc"
