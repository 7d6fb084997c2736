#include "mail/HeaderTemplate.h"

#include "mail/SendMailEncoders.h"

#include <algorithm>

HeaderTemplate::HeaderTemplate(const QStringList &pieces)
{
    for (const QString &given : pieces) {
        const QString piece = SendMailEncoders::withoutLineBreaks(given);
        m_traits |= SendMailEncoders::textTraits(piece);
        m_pieces << piece;
        m_size += piece.size();
    }
    if (m_traits.utf8)
        return;
    for (const QString &piece : std::as_const(m_pieces)) {
        QString q(piece.size() * 3 + 3, Qt::Uninitialized);
        char16_t *const begin = reinterpret_cast<char16_t *>(q.data());
        q.truncate(SendMailEncoders::WriteQCharacters(piece, begin) - begin);
        m_qPieces << q;
        m_qSize += q.size();
    }
}

namespace {

char16_t *put(QStringView part, char16_t *to)
{
    return std::copy(part.utf16(), part.utf16() + part.size(), to);
}

} // namespace

void HeaderTemplate::fill(Gaps gaps, QString &text, QString &encoded) const
{
    const qsizetype count = m_pieces.size() - 1;
    // A gap not given is empty.
    const auto gapAt = [gaps](qsizetype index) {
        return index < qsizetype(gaps.size()) ? gaps[index] : QStringView();
    };
    // The pieces hold no line break: only the values can bring one.
    SendMailEncoders::TextTraits traits = m_traits;
    qsizetype gapSize = 0;
    for (qsizetype i = 0; i < count; ++i) {
        traits |= SendMailEncoders::textTraits(gapAt(i));
        gapSize += gapAt(i).size();
    }
    text.resize(m_size + gapSize);
    char16_t *at = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < count; ++i)
        at = put(gapAt(i), put(m_pieces[i], at));
    put(m_pieces.last(), at);

    // A value with a line break, or blanks at either end, change the text: it is encoded as a
    // whole then, as is a text in UTF-8.
    if (traits.lineBreak)
        text = SendMailEncoders::withoutLineBreaks(text);
    const bool untrimmed = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    if (untrimmed)
        text = std::move(text).trimmed();
    encoded.truncate(0);
    if (!traits.eightBit) {
        encoded.append(text);
        return;
    }
    if (traits.utf8 || traits.lineBreak || untrimmed) {
        SendMailEncoders::EncodeHeaderText(text, false, encoded);
        return;
    }
    // One Q word, unless the values make it too long or B the shorter form: the pieces' own Q
    // characters around each value's, at most three for each.
    const QStringView start = SendMailEncoders::kLatin1QWordStart;
    const QStringView end = u"?=";
    encoded.resize(start.size() + m_qSize + 3 * gapSize + end.size() + 3);
    char16_t *const begin = reinterpret_cast<char16_t *>(encoded.data());
    char16_t *to = put(start, begin);
    for (qsizetype i = 0; i < count; ++i)
        to = SendMailEncoders::WriteQCharacters(gapAt(i), put(m_qPieces[i], to));
    to = put(m_qPieces.last(), to);
    if (!SendMailEncoders::IsOneQWord(text.size(), to - begin - start.size())) {
        SendMailEncoders::EncodeHeaderText(text, false, encoded);
        return;
    }
    encoded.truncate(put(end, to) - begin);
}
