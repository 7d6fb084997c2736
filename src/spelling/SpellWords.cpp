#include "spelling/SpellWords.h"

namespace SpellWords {
namespace {

// The range "A" to "z" of the word patterns, which includes [ \ ] ^ _ and `.
bool inAz(QChar c)
{
    return c >= u'A' && c <= u'z';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether the character at the 0-based index is a divider. Blanks and line breaks are always
// dividers and never inside an abbreviation, so scanning from the last of them before the
// index cuts the text exactly as the word scan does.
bool isDividerAt(const QString &text, int index)
{
    int from = index - 1;
    while (from >= 0 && !text.at(from).isSpace())
        --from;
    for (int position = from + 1;;) {
        const int divider = getNextWordDivider(text, position + 1);
        if (divider >= index)
            return divider == index;
        position = divider + 1;
    }
}

} // namespace

bool isWordCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'ä':
    case u'ö':
    case u'ü':
    case u'ß':
    case u'Ä':
    case u'Ö':
    case u'Ü':
        return true;
    default:
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || isDigit(c);
    }
}

int getNextWordDivider(const QString &text, int lStartPos)
{
    const int length = int(text.size());
    int p = lStartPos < 1 ? 1 : lStartPos;
    while (p <= length) {
        const QChar c = text.at(p - 1);
        if (isWordCharacter(c)) {
            ++p;
            continue;
        }
        if (p > 1) {
            // text.at(p - 2) is the character before p, text.at(p) the one after it.
            if (c == u'\'' && p < length && inAz(text.at(p - 2)) && inAz(text.at(p))) {
                ++p;
                continue;
            }
            if (c == u'.' && p + 2 <= length && inAz(text.at(p - 2)) && inAz(text.at(p)) && text.at(p + 1) == u'.') {
                p += 3;
                continue;
            }
        }
        return p - 1;
    }
    return length + 1;
}

bool IsSentenceStart(const QString &text, int wordStart)
{
    int period = -1;
    if (wordStart >= 1 && text.at(wordStart - 1) == u'.')
        period = wordStart - 1;
    else if (wordStart >= 2 && text.at(wordStart - 1) == u' ' && text.at(wordStart - 2) == u'.')
        period = wordStart - 2;
    return period >= 0 && isDividerAt(text, period);
}

bool BeginsWithNonZeroNumber(QStringView word)
{
    qsizetype i = 0;
    while (i < word.size() && word.at(i) == u' ')
        ++i;
    if (i < word.size() && (word.at(i) == u'-' || word.at(i) == u'+'))
        ++i;
    for (; i < word.size() && isDigit(word.at(i)); ++i) {
        if (word.at(i) != u'0')
            return true;
    }
    return false;
}

bool IsNumber(QStringView word)
{
    word = word.trimmed();
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < word.size() && isDigit(word.at(i)))
            ++i;
        return i > from;
    };
    if (i < word.size() && (word.at(i) == u'-' || word.at(i) == u'+'))
        ++i;
    bool mantissa = digits();
    if (i < word.size() && (word.at(i) == u',' || word.at(i) == u'.')) {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (i < word.size() && (word.at(i) == u'e' || word.at(i) == u'E')) {
        ++i;
        if (i < word.size() && (word.at(i) == u'-' || word.at(i) == u'+'))
            ++i;
        if (!digits())
            return false;
    }
    return i == word.size();
}

bool HasNoLetterOrDigit(QStringView word)
{
    for (QChar c : word) {
        if (c.isLetterOrNumber())
            return false;
    }
    return true;
}

QString trimBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace SpellWords
