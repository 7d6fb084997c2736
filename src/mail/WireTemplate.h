#pragma once

#include "mail/SendMailEncoders.h"
#include "mail/TemplateGaps.h"
#include "mail/WireText.h"

#include <QString>
#include <QStringList>

// A message text with gaps that every mail of a serial mail fills in its own way. A filled-in
// text goes on the wire as any whole text does (WireText); what the template's own pieces
// bring, their traits and their line breaks made CR LF, is found once for the whole run.
class WireTemplate {
public:
    using Gaps = TemplateGaps;

    WireTemplate() = default;
    // The literal pieces around the gaps, one more than there are gaps.
    explicit WireTemplate(const QStringList &pieces);

    // The text with the gaps filled in, as written.
    QString text(Gaps gaps) const { return filledIn(m_pieces, gaps); }
    // The wire bytes of text(gaps), its line breaks made CR LF.
    WireText::Bytes fill(Gaps gaps) const;

private:
    QStringList m_pieces;
    QStringList m_crLfPieces;
    SendMailEncoders::TextTraits m_traits;
    // False when a CR ends one piece and an LF starts the next: one line break or two,
    // depending on the value between them.
    bool m_breaksStayInPieces = true;
};
