#pragma once

#include "mail/SendMailEncoders.h"
#include "mail/WireText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

class ByteWriter;

// A message text with gaps that every mail of a serial mail fills in its own way. The lines
// without a gap are prepared for the wire and turned into bytes once for each charset, so a
// mail costs only the lines that hold its values; the bytes are exactly those of the filled-in
// text prepared as a whole (see WireText).
class WireTemplate {
public:
    // What goes into the gaps, in order.
    using Gaps = std::span<const QStringView>;

    // What a mail's values bring to the wire: looked at once for every text they fill.
    using GapTraits = SendMailEncoders::TextTraits;
    static GapTraits traits(Gaps gaps);

    WireTemplate() = default;
    // The literal pieces around the gaps, one more than there are gaps.
    explicit WireTemplate(const QStringList &pieces);

    // The text with the gaps filled in, as written.
    QString text(Gaps gaps) const;
    // The wire bytes of text(gaps), given the gaps' traits(). False when a gap holds a line
    // break, which moves the template's lines: then only the whole text can be prepared.
    bool fill(Gaps gaps, const GapTraits &traits, WireText::Bytes &out) const;
    bool fill(Gaps gaps, WireText::Bytes &out) const { return fill(gaps, traits(gaps), out); }

private:
    // Lines without a gap, with the line breaks around them, ready in either charset (the
    // Latin-1 form only while the template itself fits Latin-1), then the next line that
    // holds gaps: its literal pieces around gaps firstGap, firstGap + 1, … as text and in
    // either charset.
    struct Block {
        QByteArray lines[2]; // Latin-1, UTF-8
        qsizetype firstGap = 0;
        QStringList literals;
        QList<QByteArray> literalBytes[2];
    };
    void addBlock(const QString &lines, qsizetype firstGap, const QStringList &literals);
    // The line of `block` with its gaps filled in, ready for the wire.
    void writeLine(ByteWriter &writer, const Block &block, Gaps gaps, bool utf8) const;

    QStringList m_pieces;
    QList<Block> m_blocks;
    // Room for a filled-in text, values aside.
    qsizetype m_staticBytes = 0;
    bool m_utf8 = false;
    bool m_eightBit = false;
    // False when the pieces' own line breaks change with the values around them.
    bool m_preparable = true;
};
