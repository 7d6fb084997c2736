#include "mail/WireTemplate.h"

#include "mail/ByteWriter.h"
#include "mail/SendMailEncoders.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

WireTemplate::WireTemplate(const QStringList &pieces) : m_pieces(pieces)
{
    // The gaps hold no line break when filled in, so the pieces' breaks can be made CR LF
    // one by one, unless a CR ends one piece and an LF starts the next: those two are one
    // break or two depending on the value between them.
    QStringList normalised;
    normalised.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pieces[i - 1].endsWith(QLatin1Char('\r')) && pieces[i].startsWith(QLatin1Char('\n')))
            m_preparable = false;
        normalised << SendMailEncoders::withCrLf(pieces[i]);
    }
    const QString whole = normalised.join(QString());
    m_utf8 = SendMailEncoders::needsUtf8(whole);
    m_eightBit = SendMailEncoders::isEightBit(whole);
    if (!m_preparable)
        return;

    // Whole lines without a gap gather in `lines`; a line that holds a gap collects its
    // literal pieces and closes a block when it ends.
    QString lines;
    QString current;
    QStringList literals;
    qsizetype firstGap = 0;
    for (qsizetype i = 0; i < normalised.size(); ++i) {
        const QStringView piece(normalised[i]);
        qsizetype pos = 0;
        for (qsizetype crlf = piece.indexOf(kCrLf); crlf >= 0; crlf = piece.indexOf(kCrLf, pos)) {
            current += piece.sliced(pos, crlf - pos);
            if (literals.isEmpty()) {
                lines += current;
            } else {
                literals << current;
                addBlock(lines, firstGap, literals);
                lines.clear();
                literals.clear();
            }
            lines += kCrLf;
            current.clear();
            pos = crlf + 2;
        }
        current += piece.sliced(pos);
        if (i + 1 < normalised.size()) {
            if (literals.isEmpty())
                firstGap = i;
            literals << current;
            current.clear();
        }
    }
    if (literals.isEmpty())
        lines += current;
    else
        literals << current;
    addBlock(lines, firstGap, literals);
}

void WireTemplate::addBlock(const QString &lines, qsizetype firstGap, const QStringList &literals)
{
    Block block;
    block.firstGap = firstGap;
    block.literals = literals;
    for (const bool utf8 : {false, true}) {
        if (!utf8 && m_utf8)
            continue;
        QString prepared;
        WireText::appendPreparedLines(prepared, lines, kCrLf, utf8);
        block.lines[utf8] = SendMailEncoders::charsetBytes(prepared, utf8);
        for (const QString &literal : literals)
            block.literalBytes[utf8] << SendMailEncoders::charsetBytes(literal, utf8);
    }
    m_staticBytes += block.lines[true].size();
    for (const QByteArray &literal : std::as_const(block.literalBytes[true]))
        m_staticBytes += literal.size();
    m_blocks << block;
}

namespace {

// The gap at `index`; empty when there are fewer.
QStringView gapAt(WireTemplate::Gaps gaps, qsizetype index)
{
    return index < qsizetype(gaps.size()) ? gaps[index] : QStringView();
}

} // namespace

QString WireTemplate::text(Gaps gaps) const
{
    QString text;
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        if (i > 0)
            text += gapAt(gaps, i - 1);
        text += m_pieces[i];
    }
    return text;
}

WireTemplate::GapTraits WireTemplate::traits(Gaps gaps)
{
    GapTraits traits;
    for (const QStringView gap : gaps)
        traits |= SendMailEncoders::textTraits(gap);
    return traits;
}

bool WireTemplate::fill(Gaps gaps, const GapTraits &traits, WireText::Bytes &out) const
{
    if (!m_preparable || traits.lineBreak)
        return false;
    const bool utf8 = m_utf8 || traits.utf8;
    qsizetype gapSize = 0;
    for (const QStringView gap : gaps)
        gapSize += gap.size();
    out.utf8 = utf8;
    out.eightBit = m_eightBit || traits.eightBit;
    // The last mail's buffer is used again when nobody else holds it.
    ByteWriter writer(out.bytes, m_staticBytes + 4 * gapSize);
    for (const Block &block : m_blocks) {
        writer.write(block.lines[utf8]);
        if (!block.literals.isEmpty())
            writeLine(writer, block, gaps, utf8);
    }
    return true;
}

void WireTemplate::writeLine(ByteWriter &writer, const Block &block, Gaps gaps, bool utf8) const
{
    // Most lines go out as they are: their bytes are put together from the literals' and the
    // values' own.
    const qsizetype lineStart = writer.size();
    const QList<QByteArray> &literals = block.literalBytes[utf8];
    for (qsizetype k = 0; k < literals.size(); ++k) {
        if (k > 0) {
            const QStringView gap = gapAt(gaps, block.firstGap + k - 1);
            if (utf8)
                writer.write(gap.toUtf8());
            else
                writer.writeLatin1(gap);
        }
        writer.write(literals[k]);
    }
    const qsizetype length = writer.size() - lineStart;
    if (length <= WireText::kMaxLineBytes && (length == 0 || writer.at(lineStart) != '.'))
        return;
    // A line the values make too long is cut, one starting with "." stuffed, as in any text.
    writer.truncate(lineStart);
    QString line = block.literals.first();
    for (qsizetype k = 1; k < block.literals.size(); ++k)
        line.append(gapAt(gaps, block.firstGap + k - 1)).append(block.literals[k]);
    QString prepared;
    WireText::appendPreparedLines(prepared, line, kCrLf, utf8);
    writer.write(SendMailEncoders::charsetBytes(prepared, utf8));
}
