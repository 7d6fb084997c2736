#include "mail/WireTemplate.h"

WireTemplate::WireTemplate(const QStringList &pieces) : m_pieces(pieces)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        m_traits |= SendMailEncoders::textTraits(pieces[i]);
        m_crLfPieces << SendMailEncoders::withCrLf(pieces[i]);
        if (i > 0 && pieces[i - 1].endsWith(u'\r') && pieces[i].startsWith(u'\n'))
            m_breaksStayInPieces = false;
    }
}

WireText::Bytes WireTemplate::fill(Gaps gaps) const
{
    SendMailEncoders::TextTraits gapTraits;
    const qsizetype count = std::min(m_pieces.size() - 1, qsizetype(gaps.size()));
    for (qsizetype i = 0; i < count; ++i)
        gapTraits |= SendMailEncoders::textTraits(gaps[i]);
    SendMailEncoders::TextTraits traits = m_traits;
    traits |= gapTraits;
    // Values without a line break leave every line break where the pieces have it.
    if (m_breaksStayInPieces && !gapTraits.lineBreak)
        return WireText::prepared(filledIn(m_crLfPieces, gaps), false, traits);
    return WireText::prepared(text(gaps), true, traits);
}
