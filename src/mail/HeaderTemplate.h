#pragma once

#include "mail/SendMailEncoders.h"

#include <QString>
#include <QStringList>

#include <span>

// A header text with gaps that every mail of a serial mail fills in its own way: the subject.
// Its pieces are cleaned and encoded once, so a mail costs only its values; what comes out is
// exactly what the session makes of the filled-in text set as a whole (one line, trimmed, and
// EncodeHeaderText).
class HeaderTemplate {
public:
    // What goes into the gaps, in order.
    using Gaps = std::span<const QStringView>;

    HeaderTemplate() = default;
    // The literal pieces around the gaps, one more than there are gaps.
    explicit HeaderTemplate(const QStringList &pieces);

    // Writes the filled-in text, on one line and trimmed, into `text`, and its header form into
    // `encoded`: both in their own buffers when nobody else holds them.
    void fill(Gaps gaps, QString &text, QString &encoded) const;

private:
    // Without line breaks, as a header holds them.
    QStringList m_pieces;
    // The Q characters of each piece, while all of them fit Latin-1.
    QStringList m_qPieces;
    qsizetype m_size = 0;
    qsizetype m_qSize = 0;
    // Of the pieces together.
    SendMailEncoders::TextTraits m_traits;
};
