#pragma once

#include "convert/PdfLayout.h"

#include <QByteArray>
#include <QIODevice>
#include <array>
#include <vector>

namespace modPDF {

struct PdfInfo {
    QString author, creator, keywords, subject, title, fontName;
};

// Produces the PDF syntax line by line into a device: objects 1, 4, 5, 6, the pages, then
// the catalog 2 and page tree 3, the cross-reference table and the trailer. Every line
// ends in CR, except the one after "stream", which the PDF standard wants as CR LF.
// Throws PdfError on any failure.
class PdfWriter {
public:
    PdfWriter(QIODevice &output, const PdfLayout &layout, qint16 rotation);

    void writeFileHeader();
    void writeInfoAndResources(const PdfInfo &info);
    void writePages(const QByteArray &text);
    void writeCatalogAndTrailer();

    static constexpr int kMaxObjects = 5000;

private:
    void writeLine(QByteArrayView text, QByteArrayView end = "\r");
    void flush();
    void beginObject(int object);
    void beginPage();
    void writePageNumber();
    void endPage();
    void newPage();
    void writeTextLine(QByteArrayView text);
    void writeWrappedLine(QByteArrayView line);
    int cutLength(QByteArrayView text) const;

    QIODevice &m_output;
    PdfLayout m_layout;
    qint16 m_rotation;
    QByteArray m_buffer;
    QByteArray m_textLine;
    qint64 m_offset = 0;
    qint64 m_streamStart = 0;
    int m_objectCounter = 0;
    int m_lineCounter = 0;
    std::array<qint64, kMaxObjects + 1> m_objectOffsets{};
    std::vector<int> m_pageObjects;
};

} // namespace modPDF
