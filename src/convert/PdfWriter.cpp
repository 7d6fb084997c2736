/*
 * Writes a text-only PDF through a buffer. writeLine appends each line to m_buffer, advances
 * m_offset and flushes once the buffer passes kFlushSize bytes. beginObject records each object's
 * offset so writeCatalogAndTrailer can build the cross-reference table. The public calls go in the
 * order writeFileHeader, writeInfoAndResources, writePages, writeCatalogAndTrailer. Each page
 * takes three object numbers, for the page, its content stream and the stream's length, counted on
 * from the resources object. writePages wraps the text's lines at the layout's width and starts a
 * new page when a page is full or a line holds a form feed.
 */
#include "convert/PdfWriter.h"

#include "convert/modPDF.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace modPDF {
namespace {

// Flush threshold in bytes; the constructor reserves 1024 more for the line that crosses it.
constexpr int kFlushSize = 32000;
// Fixed object numbers; pages follow from 7 on.
constexpr int kInfo = 1, kCatalog = 2, kPageTree = 3, kFont = 4, kEncoding = 5, kResources = 6;
constexpr QByteArrayView kBreakSet = "*&^%$#,. ;<=>[])}!\"";

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Decimal point, no trailing zeros: 12, 13.2, 297.5.
QByteArray decimal(double value)
{
    // 13.2 gives "13.2000", then "13.2"; 12 gives "12.0000", then "12.", then "12".
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QByteArray objectLine(int object)
{
    return number(object) + " 0 obj";
}

QByteArray reference(int object)
{
    return number(object) + " 0 R";
}

QByteArray escaped(const QByteArray &text)
{
    // Backslashes are doubled first, so the backslashes added for parentheses are not doubled
    // again: "a(b" gives "a\(b".
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "(", "\\("), ")", "\\)");
}

QByteArray pdfString(const QString &value)
{
    return '(' + escaped(platform::toWindows1252(value)) + ')';
}

QByteArrayView trimmedSpaces(QByteArrayView text)
{
    while (text.startsWith(' '))
        text = text.sliced(1);
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

QByteArrayView withoutLeadingSpaces(QByteArrayView text)
{
    while (text.startsWith(' '))
        text = text.sliced(1);
    return text;
}

} // namespace

PdfWriter::PdfWriter(QIODevice &output, const PdfLayout &layout, qint16 rotation)
    : m_output(output), m_layout(layout), m_rotation(rotation)
{
    m_buffer.reserve(kFlushSize + 1024);
}

void PdfWriter::writeLine(QByteArrayView text, QByteArrayView end)
{
    m_buffer.append(text).append(end);
    // m_offset counts every byte handed to writeLine, buffered or not, so it is the output
    // position of the next line counted from the first line written.
    m_offset += text.size() + end.size();
    if (m_buffer.size() > kFlushSize)
        flush();
}

void PdfWriter::flush()
{
    // A dropped block would leave a broken file behind a successful conversion.
    if (m_output.write(m_buffer) != m_buffer.size())
        throw PdfError{QStringLiteral("Die PDF-Datei kann nicht geschrieben werden: %1").arg(m_output.errorString())};
    m_buffer.clear();
}

void PdfWriter::beginObject(int object)
{
    // The offset is taken before the "N 0 obj" line, where the cross-reference entry must point.
    m_objectOffsets[object] = m_offset;
    writeLine(objectLine(object));
}

void PdfWriter::writeFileHeader()
{
    writeLine("%PDF-1.2");
    writeLine("%\xE2\xE3\xCF\xD3");
}

void PdfWriter::writeInfoAndResources(const PdfInfo &info)
{
    const QByteArray now = platform::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    beginObject(kInfo);
    writeLine("<<");
    writeLine("/Author " + pdfString(info.author));
    writeLine("/CreationDate (D:" + now + ')');
    writeLine("/Creator " + pdfString(info.creator));
    writeLine("/Producer (Dezu2ZEZ-Konverter)");
    writeLine("/Title " + pdfString(info.title));
    writeLine("/Subject " + pdfString(info.subject));
    writeLine("/Keywords " + pdfString(info.keywords));
    writeLine(">>");
    writeLine("endobj");

    beginObject(kFont);
    for (QByteArrayView line : {"<<", "/Type /Font", "/Subtype /Type1", "/Name /F1"})
        writeLine(line);
    writeLine("/Encoding " + reference(kEncoding));
    writeLine("/BaseFont /" + platform::toWindows1252(info.fontName));
    writeLine(">>");
    writeLine("endobj");

    beginObject(kEncoding);
    for (QByteArrayView line : {"<<", "/Type /Encoding", "/BaseEncoding /WinAnsiEncoding", ">>", "endobj"})
        writeLine(line);

    beginObject(kResources);
    writeLine("<<");
    writeLine("  /Font << /F1 " + reference(kFont) + " >>");
    writeLine("  /ProcSet [ /PDF /Text ]");
    writeLine(">>");
    writeLine("endobj");
    // Page objects are numbered on from here.
    m_objectCounter = kResources;
}

void PdfWriter::beginPage()
{
    const int page = m_objectCounter + 1;
    // A page needs the numbers page, page+1 and page+2, and m_objectOffsets has room up to
    // kMaxObjects; the message's limit is (5000 − 6) / 3 = 1664 pages.
    if (page + 2 > kMaxObjects) {
        throw PdfError{QStringLiteral("Der Text ist zu lang: eine PDF-Datei kann höchstens %1 Seiten haben.")
                           .arg((kMaxObjects - kResources) / 3)};
    }
    m_objectCounter += 3;
    m_pageObjects.push_back(page);

    beginObject(page);
    writeLine("<<");
    writeLine("/Type /Page");
    writeLine("/Parent " + reference(kPageTree));
    writeLine("/Resources " + reference(kResources));
    writeLine("/Contents " + reference(page + 1));
    writeLine("/Rotate " + number(m_rotation));
    writeLine(">>");
    writeLine("endobj");

    beginObject(page + 1);
    writeLine("<<");
    // The length is an indirect object because it is known only in endPage, where it is written as
    // object page+2.
    writeLine("/Length " + reference(page + 2));
    writeLine(">>");
    writeLine("stream", "\r\n");
    // The stream length is measured from the first byte after "stream\r\n".
    m_streamStart = m_offset;
    writeLine("BT");
    writeLine("/F1 " + number(m_layout.fontSize) + " Tf");
    // The first text line is placed at x 50, 40 points below the top of the page.
    writeLine("1 0 0 1 50 " + number(m_layout.pageHeight - 40) + " Tm");
    // A leading of 120000 ten-thousandths, for font size 10, is written as "12".
    writeLine(decimal(double(m_layout.leadingTenThousandths) / 10000.0) + " TL");
}

void PdfWriter::writePageNumber()
{
    writeLine("1 0 0 1 " + decimal(m_layout.pageNumberX) + ' ' + number(PdfLayout::kPageNumberY) + " Tm");
    // The number shown is the count of pages begun so far, that is, the current page.
    writeLine('(' + number(qint64(m_pageObjects.size())) + ") Tj");
    writeLine("/F1 " + number(m_layout.fontSize) + " Tf");
}

void PdfWriter::endPage()
{
    writeLine("ET");
    // The length takes in everything up to and including "ET" and its CR, but not "endstream".
    const qint64 length = m_offset - m_streamStart;
    writeLine("endstream");
    writeLine("endobj");
    const int lengthObject = m_pageObjects.back() + 2;
    beginObject(lengthObject);
    writeLine(number(length));
    writeLine("endobj");
    m_lineCounter = 0;
}

void PdfWriter::newPage()
{
    writePageNumber();
    endPage();
    beginPage();
}

void PdfWriter::writeTextLine(QByteArrayView text)
{
    m_textLine.clear();
    // m_textLine is reused, so no new buffer is allocated for each line.
    writeLine(m_textLine.append("T* (").append(text).append("\r\n) Tj"));
}

void PdfWriter::writePages(const QByteArray &text)
{
    beginPage();
    // -1 so that the first line's increment in writeWrappedLine gives 0.
    m_lineCounter = -1;
    // Lines end at CR or CR LF; a lone LF belongs to the line.
    qsizetype start = 0;
    while (start < text.size()) {
        // "a\r\nb\rc" gives the lines "a", "b" and "c"; a CR at the very end adds no empty last
        // line.
        qsizetype end = text.indexOf('\r', start);
        if (end < 0)
            end = text.size();
        writeWrappedLine(QByteArrayView(text).sliced(start, end - start));
        start = end + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    writePageNumber();
    endPage();
}

void PdfWriter::writeWrappedLine(QByteArrayView line)
{
    ++m_lineCounter;
    // A page full or a form feed in the line starts a new page before the line is written.
    if (line.contains('\f') || m_lineCounter >= m_layout.pageCapacity)
        newPage();
    // Escaping comes before measuring, so the width counts escaped bytes; cutLength keeps each
    // escape whole.
    const QByteArray escapedLine = escaped(line.toByteArray());
    QByteArrayView rest = trimmedSpaces(escapedLine);
    if (rest.size() > m_layout.lineWidth) {
        // Where the last form feed lies tells in constant time whether the rest holds one.
        const qsizetype lastFormFeed = rest.lastIndexOf('\f');
        qsizetype consumed = 0;
        while (rest.size() > m_layout.lineWidth) {
            const int length = cutLength(rest);
            writeTextLine(withoutLeadingSpaces(rest.first(length)));
            rest = rest.sliced(length);
            consumed += length;
            ++m_lineCounter;
            // A form feed at or after the consumed count still lies in the unwritten rest, so
            // every piece cut before it ends its page.
            if (lastFormFeed >= consumed || m_lineCounter >= m_layout.pageCapacity)
                newPage();
        }
        ++m_lineCounter;
    }
    writeTextLine(rest);
}

// The piece to cut from an escaped line: after the last break character in its second
// half, else the full line width, but never between a backslash and what it escapes.
int PdfWriter::cutLength(QByteArrayView text) const
{
    const int width = m_layout.lineWidth;
    // The caller guarantees text is longer than width, so every index is in range; with width 80
    // the cut is sought after positions 80 down to 40.
    for (int i = width; i >= width / 2; --i) {
        if (kBreakSet.contains(text[i - 1]))
            return i;
    }
    // The text starts at an escape boundary, so in a run of backslashes ending at the cut
    // the pairs count from the run's start: an odd run ends in an escaping backslash.
    int run = 0;
    while (run < width && text[width - 1 - run] == '\\')
        ++run;
    // Width 10 with the last three bytes before the cut backslashes gives an odd run, so the cut
    // comes at 9 and the escaping backslash stays with what it escapes.
    return run % 2 == 1 ? width - 1 : width;
}

void PdfWriter::writeCatalogAndTrailer()
{
    beginObject(kCatalog);
    writeLine("<<");
    writeLine("/Type /Catalog");
    writeLine("/Pages " + reference(kPageTree));
    writeLine(">>");
    writeLine("endobj");

    beginObject(kPageTree);
    writeLine("<<");
    writeLine("/Type /Pages");
    writeLine("/Count " + number(qint64(m_pageObjects.size())));
    writeLine("/MediaBox [ 0 0 " + number(m_layout.pageWidth) + ' ' + number(m_layout.pageHeight) + " ]");
    QByteArray kids = "/Kids [ ";
    for (int page : m_pageObjects)
        kids += reference(page) + ' ';
    writeLine(kids + ']');
    writeLine(">>");
    writeLine("endobj");

    // The offset of "xref", given again after "startxref".
    const qint64 tableStart = m_offset;
    const int objects = m_objectCounter;
    writeLine("xref");
    // Entries 0 to the last object number, which is the last page's length object.
    writeLine("0 " + number(objects + 1));
    writeLine("0000000000 65535 f ");
    for (int k = 1; k <= objects; ++k)
        writeLine(number(m_objectOffsets[k]).rightJustified(10, '0') + " 00000 n ");
    writeLine("trailer");
    writeLine("<<");
    writeLine("/Size " + number(objects + 1));
    writeLine("/Root " + reference(kCatalog));
    writeLine("/Info " + reference(kInfo));
    writeLine(">>");
    writeLine("startxref");
    writeLine(number(tableStart));
    writeLine("%%EOF");
    // Writes out whatever is still buffered below the threshold.
    flush();
}

} // namespace modPDF
