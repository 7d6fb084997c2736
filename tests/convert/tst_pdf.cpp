/*
 * Tests the text-to-PDF converter by writing input files into a temporary folder, running
 * TextFileToPdf on them and reading each result both as raw bytes and through checkPdf's outside
 * tools. A fixed clock makes the creation date, and so the whole file, repeatable.
 * MessageBoxRecorder captures the message boxes the converter raises, so error paths can be
 * checked by count, text, icon and buttons. The rows cover page layout, page breaks, line wrapping
 * with PDF string escapes, and errors that either keep an existing output or leave no file behind.
 */
#include "MessageBoxRecorder.h"
#include "PdfTools.h"
#include "TestMain.h"
#include "convert/PdfLayout.h"
#include "convert/modPDF.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace modPDF;

namespace {

// Numbers the lines from 1, each ending in CRLF, so the page tests can tell which line opens a
// page.
QByteArray repeat(const QByteArray &line, int times)
{
    QByteArray text;
    for (int i = 1; i <= times; ++i)
        text += line + QByteArray::number(i) + "\r\n";
    return text;
}

// The texts of the "T* (...) Tj" lines of a PDF, each without its frame and line break.
QList<QByteArray> textLines(const QByteArray &pdf)
{
    QList<QByteArray> lines;
    // Each text line is written as "T* (" text CRLF ") Tj", so its text runs from after the
    // five-byte marker to that CRLF; the page number line has no T* and is not matched.
    for (qsizetype start = 0; (start = pdf.indexOf("\rT* (", start)) >= 0;) {
        start += 5;
        const qsizetype end = pdf.indexOf("\r\n) Tj\r", start);
        lines << pdf.mid(start, end - start);
    }
    return lines;
}

} // namespace

class tst_pdf : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Shared by inputs and outputs, so every file in the folder gets a fresh number.
    int m_files = 0;

    QString write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("in%1.txt").arg(++m_files));
        QFile file(path);
        // A partly written input would make every later check meaningless, so the whole run stops
        // here.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Converts text as the main window does (A4, Courier 10) and returns the PDF path.
    QString convert(const QByteArray &text, const QString &subject = QStringLiteral("Betreff"))
    {
        const QString output = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_files));
        // Arguments run author, creator, keywords, title, subject, font, size, rotation, page
        // width and page height; the subject is passed as title too.
        TextFileToPdf(write(text), output, QStringLiteral("Anna"), QStringLiteral("Brevanto 1.0.0"), QString(), subject,
                      subject, QStringLiteral("Courier"), 10, 0, 595, 842);
        return output;
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A fixed clock keeps CreationDate, and with it every byte offset, the same on each run.
        platform::setClockForTesting([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    }

    void oneLineGivesExactBytes()
    {
        MessageBoxRecorder boxes;
        const QString path = convert("Hallo (Welt)\r\n", QStringLiteral("Gruß"));
        QCOMPARE(boxes.count(), 0);
        // Text starts at x 50 and y 802, which is 40 below the top of 842; leading 12 is 1.2 times
        // size 10; parentheses are escaped; the page number sits at 297.5, half of 595, and 25
        // above the bottom.
        const QByteArray stream = "BT\r/F1 10 Tf\r1 0 0 1 50 802 Tm\r12 TL\rT* (Hallo \\(Welt\\)\r\n) Tj\r"
                                  "1 0 0 1 297.5 25 Tm\r(1) Tj\r/F1 10 Tf\rET\r";
        // Objects come in the order 1, 4 to 9, then 2 and 3, and the stream length is written as
        // indirect object 9 holding stream.size().
        const QByteArray expected =
            "%PDF-1.2\r%\xE2\xE3\xCF\xD3\r"
            "1 0 obj\r<<\r/Author (Anna)\r/CreationDate (D:20260304050607)\r/Creator (Brevanto 1.0.0)\r"
            "/Producer (Dezu2ZEZ-Konverter)\r/Title (Gru\xDF)\r/Subject (Gru\xDF)\r/Keywords ()\r>>\rendobj\r"
            "4 0 obj\r<<\r/Type /Font\r/Subtype /Type1\r/Name /F1\r/Encoding 5 0 R\r/BaseFont /Courier\r>>\rendobj\r"
            "5 0 obj\r<<\r/Type /Encoding\r/BaseEncoding /WinAnsiEncoding\r>>\rendobj\r"
            "6 0 obj\r<<\r  /Font << /F1 4 0 R >>\r  /ProcSet [ /PDF /Text ]\r>>\rendobj\r"
            "7 0 obj\r<<\r/Type /Page\r/Parent 3 0 R\r/Resources 6 0 R\r/Contents 8 0 R\r/Rotate 0\r>>\rendobj\r"
            "8 0 obj\r<<\r/Length 9 0 R\r>>\rstream\r\n" +
            stream + "endstream\rendobj\r9 0 obj\r" + QByteArray::number(stream.size()) +
            "\rendobj\r"
            "2 0 obj\r<<\r/Type /Catalog\r/Pages 3 0 R\r>>\rendobj\r"
            "3 0 obj\r<<\r/Type /Pages\r/Count 1\r/MediaBox [ 0 0 595 842 ]\r/Kids [ 7 0 R ]\r>>\rendobj\r"
            "xref\r0 10\r0000000000 65535 f \r";
        const QByteArray pdf = read(path);
        QCOMPARE(pdf.left(expected.size()), expected);
        // startxref must hold the byte offset of the xref keyword.
        const QByteArray trailer = "trailer\r<<\r/Size 10\r/Root 2 0 R\r/Info 1 0 R\r>>\rstartxref\r" +
                                   QByteArray::number(pdf.indexOf("xref\r")) + "\r%%EOF\r";
        // The table has 10 entries; the free entry 0 is already in expected, and the other 9 take
        // 20 bytes each, so nothing but the trailer may follow.
        QCOMPARE(pdf.size(), expected.size() + 9 * 20 + trailer.size());
        QVERIFY(pdf.endsWith(trailer));

        const PdfCheck check = checkPdf(path);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));
        QCOMPARE(check.objectOrder, QList<int>({1, 4, 5, 6, 7, 8, 9, 2, 3}));
        QCOMPARE(check.pages.size(), 1);
        QVERIFY2(check.pages[0].contains(QStringLiteral("Hallo (Welt)")), qPrintable(check.pages[0]));
        // The page number 1 is the last text on the page.
        QVERIFY(check.pages[0].trimmed().endsWith(u'1'));
    }

    // Rows give font, size and page size with the expected lines per page and characters per line;
    // font names match in any case.
    void layout_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("size");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("lineWidth");
        QTest::addRow("A4 Courier 10") << "Courier" << 10 << 595.f << 842.f << 64 << 78;
        QTest::addRow("A4 Arial 10") << "ARIAL" << 10 << 595.f << 842.f << 64 << 105;
        QTest::addRow("A4 other font 10") << "Times-Roman" << 10 << 595.f << 842.f << 64 << 115;
        QTest::addRow("A4 Courier 11") << "courier" << 11 << 595.f << 842.f << 58 << 71;
        // Heights 841.5 and 842.5 must both give a page height of 842, so halves round to the even
        // number, and widths 77 and 79 give line widths 2 and 4.
        QTest::addRow("half rounds down to even") << "Arial" << 4 << 77.f << 841.5f << 160 << 2;
        QTest::addRow("half rounds up to even") << "Arial" << 4 << 79.f << 842.5f << 160 << 4;
    }
    void layout()
    {
        QFETCH(QString, font);
        QFETCH(int, size);
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(int, capacity);
        QFETCH(int, lineWidth);
        const PdfLayout layout = SetPageLayout(font, size, width, height);
        QCOMPARE(layout.pageCapacity, capacity);
        QCOMPARE(layout.lineWidth, lineWidth);
        QCOMPARE(layout.pageHeight, 842);
    }

    void otherPageAndFont()
    {
        const QString output = m_dir.filePath(QStringLiteral("letter.pdf"));
        TextFileToPdf(write("x\r\n"), output, {}, {}, QStringLiteral("k"), {}, {}, QStringLiteral("Times-Roman"), 12,
                      90, 612, 792);
        const QByteArray pdf = read(output);
        // On a Letter page with rotation 90, leading 14.4 is 1.2 times 12, the page number sits at
        // 306, half of 612, and text starts at 752, 40 below 792.
        for (const char *part : {"/Rotate 90\r", "/MediaBox [ 0 0 612 792 ]\r", "/BaseFont /Times-Roman\r",
                                 "\r14.4 TL\r", "\r1 0 0 1 306 25 Tm\r", "/F1 12 Tf\r", "1 0 0 1 50 752 Tm"})
            QVERIFY2(pdf.contains(part), part);
        const PdfCheck check = checkPdf(output);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));
    }

    // Rows give the text, the expected page count and the start of the last page's first line; 64
    // lines fill an A4 Courier 10 page.
    void pageBreaks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("firstOnLastPage");
        QTest::addRow("64 lines fit") << repeat("Zeile ", 64) << 1 << "Zeile 1";
        QTest::addRow("65th line starts page 2") << repeat("Zeile ", 65) << 2 << "Zeile 65";
        // A form feed at the very start leaves page 1 with nothing but its page number.
        QTest::addRow("form feed in first line") << QByteArray("\fErste\r\nZweite\r\n") << 2 << "Erste";
        // A form feed inside a line moves the whole line, from b on, to the new page.
        QTest::addRow("form feed starts a page before its line") << QByteArray("a\r\nb\fc\r\nd") << 2 << "b";
    }
    void pageBreaks()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, pages);
        QFETCH(QString, firstOnLastPage);
        const QString path = convert(text);
        const PdfCheck check = checkPdf(path);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));
        QCOMPARE(check.pages.size(), pages);
        // The Pages object's /Count must agree with the number of pages pdftotext finds.
        QVERIFY(read(path).contains("/Count " + QByteArray::number(pages) + '\r'));
        const QStringList lastPage = check.pages.last().trimmed().split(u'\n');
        QVERIFY2(lastPage.first().trimmed().startsWith(firstOnLastPage), qPrintable(check.pages.last()));
        // The last line of each page is its number, so on the last page it equals the page count.
        QCOMPARE(lastPage.last().trimmed(), QString::number(pages));
        if (text.startsWith('\f'))
            QCOMPARE(check.pages.first().trimmed(), QStringLiteral("1"));
    }

    // Each row gives one input line and the exact pieces it must wrap into at 78 bytes, counted
    // after escaping; a space or break character in the second half of the line is preferred to a
    // hard cut.
    void wrapping_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<QByteArray>>("pieces");
        const QByteArray a77(77, 'a');
        QTest::addRow("78 characters stay") << QByteArray(78, 'a') << QList<QByteArray>{QByteArray(78, 'a')};
        QTest::addRow("79 characters wrap") << QByteArray(79, 'a') << QList<QByteArray>{QByteArray(78, 'a'), "a"};
        QTest::addRow("hard cut after 78")
            << QByteArray(100, 'a') << QList<QByteArray>{QByteArray(78, 'a'), QByteArray(22, 'a')};
        // The space at position 60 lies in the second half, so the cut falls after it and the
        // space ends the first piece.
        QTest::addRow("cut after the space at 60") << QByteArray(59, 'a') + ' ' + QByteArray(40, 'b')
                                                   << QList<QByteArray>{QByteArray(59, 'a') + ' ', QByteArray(40, 'b')};
        // The comma at position 31 lies in the first half, so a hard cut at 78 is made instead.
        QTest::addRow("break character in the first half is not used")
            << QByteArray(30, 'a') + ',' + QByteArray(69, 'b')
            << QList<QByteArray>{QByteArray(30, 'a') + ',' + QByteArray(47, 'b'), QByteArray(22, 'b')};
        // The cut falls after the ), and the backslash that escapes it stays on the same piece.
        QTest::addRow("escaped parenthesis stays whole")
            << QByteArray(70, 'a') + ')' + QByteArray(20, 'b')
            << QList<QByteArray>{QByteArray(70, 'a') + "\\)", QByteArray(20, 'b')};
        // Escaped, the backslash would take positions 78 and 79, so the whole pair moves on and
        // the first piece keeps only 77 bytes.
        QTest::addRow("hard cut keeps backslash pair") << a77 + "\\yz" << QList<QByteArray>{a77, "\\\\yz"};
        QTest::addRow("hard cut keeps escaped parenthesis") << a77 + "(bbbbb" << QList<QByteArray>{a77, "\\(bbbbb"};
        // Here the escaped pair fills exactly positions 77 and 78, so it stays on the first piece.
        QTest::addRow("pair ending at the cut stays")
            << QByteArray(76, 'a') + "\\cc" << QList<QByteArray>{QByteArray(76, 'a') + "\\\\", "cc"};
        // The line is trimmed at both ends first; after the first hard cut the rest begins with
        // four spaces, so the next cut at 78 takes 4 spaces and 74 b, and left-trimming then
        // leaves 74 b, with 6 b for the last piece.
        QTest::addRow("spaces trimmed, cut pieces left-trimmed")
            << "   " + QByteArray(78, 'a') + "    " + QByteArray(80, 'b') + "  "
            << QList<QByteArray>{QByteArray(78, 'a'), QByteArray(74, 'b'), QByteArray(6, 'b')};
        // The last piece comes from no cut, so its leading spaces stay.
        QTest::addRow("rest after cutting keeps its spaces")
            << QByteArray(78, 'a') + "    b" << QList<QByteArray>{QByteArray(78, 'a'), "    b"};
        QTest::addRow("blank line") << QByteArray("   ") << QList<QByteArray>{""};
        // Only CRLF ends a line; a bare LF stays inside it.
        QTest::addRow("lone line feed belongs to the line") << QByteArray("a\nb") << QList<QByteArray>{"a\nb"};
    }
    void wrapping()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<QByteArray>, pieces);
        const QString path = convert(line + "\r\n");
        QCOMPARE(textLines(read(path)), pieces);
        const PdfCheck check = checkPdf(path);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));
    }

    void specialCharactersReadBack()
    {
        // On the second line, 76 x and the escaped backslash fill all 78 bytes, so ")y" moves to
        // the next line in the read-back text.
        const QString path = convert("a(b)c\\d ((\r\n" + QByteArray(76, 'x') +
                                         "\\)y\r\nGr\xFC\xDF"
                                         "e \x80\r\n",
                                     QStringLiteral("Betreff) \\ ("));
        const PdfCheck check = checkPdf(path);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));
        const QStringList lines = check.pages.first().split(u'\n');
        QCOMPARE(lines.value(0).trimmed(), QStringLiteral("a(b)c\\d (("));
        QCOMPARE(lines.value(1).trimmed(), QString(76, u'x') + u'\\');
        QCOMPARE(lines.value(2).trimmed(), QStringLiteral(")y"));
        QCOMPARE(lines.value(3).trimmed(), QStringLiteral("Grüße €"));

        // pdfinfo must show the title with its parentheses and backslash unescaped again.
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(pdfinfo.waitForFinished() && pdfinfo.exitCode() == 0, "pdfinfo (poppler-utils) is missing or failed");
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title: +Betreff\\) \\\\ \\(\n"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Producer: +Dezu2ZEZ-Konverter\n"))),
                 qPrintable(info));
    }

    void missingOrEmptyInput()
    {
        const QString output = m_dir.filePath(QStringLiteral("kept.pdf"));
        // A missing file and an empty file both give the does-not-exist message with an Ok button,
        // and the existing output keeps its old bytes.
        for (const QString &input : {m_dir.filePath(QStringLiteral("missing.txt")), write(QByteArray())}) {
            QFile old(output);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
            old.close();
            MessageBoxRecorder boxes;
            TextFileToPdf(input, output, {}, {}, {}, {}, {}, QStringLiteral("Courier"), 10, 0, 595, 842);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("File '%1' does not exist.").arg(input));
            QCOMPARE(boxes.last().buttons, platform::BoxButtons::Ok);
            QCOMPARE(read(output), QByteArray("old"));
        }
    }

    // 1664 pages is the most a file can hold; a longer text stops with a message and
    // leaves neither a truncated file nor a temporary one behind.
    void pageLimit()
    {
        MessageBoxRecorder boxes;
        // The first page plus 1663 form feeds gives exactly 1664 pages.
        const QString fits = convert(QByteArray("\f\r\n").repeated(1663));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(read(fits).contains("/Count 1664\r"));
        const PdfCheck check = checkPdf(fits);
        QVERIFY2(check.problem.isEmpty(), qPrintable(check.problem));

        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("nachricht.pdf"));
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        // One more form feed is refused with an error; the folder must then be empty, so the old
        // output is gone and no temporary file stays.
        TextFileToPdf(write(QByteArray("\f\r\n").repeated(1664)), output, {}, {}, {}, {}, {}, QStringLiteral("Courier"),
                      10, 0, 595, 842);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("Der Text ist zu lang: eine PDF-Datei kann höchstens 1664 Seiten haben."));
        QCOMPARE(boxes.last().icon, platform::BoxIcon::Error);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void unusableLayoutIsReported()
    {
        MessageBoxRecorder boxes;
        const QString output = m_dir.filePath(QStringLiteral("tiny.pdf"));
        // A page 80 wide, or a font size of 0, leaves no usable layout: each call shows one
        // message and writes no file.
        TextFileToPdf(write("x"), output, {}, {}, {}, {}, {}, QStringLiteral("Courier"), 10, 0, 80, 842);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!FileExists(output));
        TextFileToPdf(write("x"), output, {}, {}, {}, {}, {}, QStringLiteral("Courier"), 0, 0, 595, 842);
        QCOMPARE(boxes.count(), 2);
        QVERIFY(!FileExists(output));
    }

    void unwritableOutputIsReported()
    {
        MessageBoxRecorder boxes;
        // The folder does not exist, so the output cannot be opened, and the message must name the
        // path.
        const QString output = m_dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
        TextFileToPdf(write("x"), output, {}, {}, {}, {}, {}, QStringLiteral("Courier"), 10, 0, 595, 842);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(output));
        QVERIFY(!QFile::exists(output));
    }

    void fileExists()
    {
        // In these checks only a non-empty file counts: an empty file, a missing path, a folder
        // and an empty string all give false.
        QVERIFY(FileExists(write("x")));
        QVERIFY(!FileExists(write("")));
        QVERIFY(!FileExists(m_dir.filePath(QStringLiteral("none"))));
        QVERIFY(!FileExists(m_dir.path()));
        QVERIFY(!FileExists(QString()));
    }

    void replaceAll()
    {
        // Inserted text is not searched again, so replacing a with aa finishes; the QByteArray
        // overload behaves the same, and a missing needle changes nothing.
        QCOMPARE(ReplaceAll(QStringLiteral("aXa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaXaa"));
        QCOMPARE(ReplaceAll(QByteArray("\\(x)"), QByteArray("\\"), QByteArray("\\\\")), QByteArray("\\\\(x)"));
        QCOMPARE(ReplaceAll(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("abc"));
    }
};

BREVANTO_TEST_MAIN(tst_pdf)
#include "tst_pdf.moc"
