#pragma once

#include "mail/TemplateGaps.h"

#include <QString>
#include <QStringList>

// A header text with gaps that every mail of a serial mail fills in its own way: the subject.
// What comes out is what the session makes of the filled-in text set as a whole: one line,
// trimmed, and EncodeHeaderText.
class HeaderTemplate {
public:
    using Gaps = TemplateGaps;

    HeaderTemplate() = default;
    // The literal pieces around the gaps, one more than there are gaps.
    explicit HeaderTemplate(const QStringList &pieces) : m_pieces(pieces) {}

    // Writes the filled-in text, on one line and trimmed, into `text`, and its header form into
    // `encoded`.
    void fill(Gaps gaps, QString &text, QString &encoded) const;

private:
    QStringList m_pieces;
};
