/*
 * Fills the subject's gaps for one recipient, giving its trimmed one-line text and its encoded
 * header form.
 */
#include "mail/HeaderTemplate.h"

#include "mail/SendMailEncoders.h"

void HeaderTemplate::fill(Gaps gaps, QString &text, QString &encoded) const
{
    text = SendMailEncoders::withoutLineBreaks(filledIn(m_pieces, gaps)).trimmed();
    encoded = SendMailEncoders::EncodeHeaderText(text, false);
}
