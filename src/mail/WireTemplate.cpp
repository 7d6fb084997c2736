#include "mail/WireTemplate.h"

WireTemplate::WireTemplate(const QStringList &pieces) : m_pieces(pieces)
{
    for (const QString &piece : pieces)
        m_traits |= SendMailEncoders::textTraits(piece);
}

WireText::Bytes WireTemplate::fill(Gaps gaps) const
{
    SendMailEncoders::TextTraits traits = m_traits;
    const qsizetype count = std::min(m_pieces.size() - 1, qsizetype(gaps.size()));
    for (qsizetype i = 0; i < count; ++i)
        traits |= SendMailEncoders::textTraits(gaps[i]);
    return WireText::prepared(text(gaps), true, traits);
}
