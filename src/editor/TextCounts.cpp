#include "editor/TextCounts.h"

TextCounts CountText(QStringView text)
{
    TextCounts counts;
    counts.total = int(text.size());
    if (text.isEmpty() || text.front() == u' ')
        return counts;

    int doubleBlanks = 0;
    QChar previous;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'a' || u == u'e' || u == u'i' || u == u'o' || u == u'u')
            ++counts.vowels;
        else if (u >= u'a' && u <= u'z')
            ++counts.consonants;
        else if (u == u' ')
            ++counts.blanks;
        else
            ++counts.others;
        if (u == u' ' && previous == u' ')
            ++doubleBlanks;
        previous = c;
    }
    counts.words = counts.blanks - doubleBlanks + 1 - (text.back() == u' ' ? 1 : 0);
    return counts;
}
