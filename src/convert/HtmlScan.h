#pragma once

#include <QString>
#include <QStringView>

// Small text scans of the HTML conversion; a blank is the space character only.
namespace modHTML2Text {

inline qsizetype leadingBlanks(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && s[n] == u' ')
        ++n;
    return n;
}

inline qsizetype trailingBlanks(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == u' ')
        ++n;
    return n;
}

// Blanks only: tabs and line breaks are text here.
inline QStringView trimBlanks(QStringView s)
{
    const qsizetype leading = leadingBlanks(s);
    if (leading == s.size())
        return {};
    return s.sliced(leading, s.size() - leading - trailingBlanks(s));
}

// Finds the next occurrence at or after a position that only ever moves forward. A found
// position stays valid until the position passes it, and "none" stays "none", so every
// search resumes where the previous one ended and the whole pass stays linear.
class ForwardSearch {
public:
    ForwardSearch(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    qsizetype from(qsizetype position)
    {
        if (m_found != -1 && m_found < position) {
            m_found = m_needle.size() == 1 ? m_text.indexOf(m_needle.front(), position)
                                           : m_text.indexOf(m_needle, position, Qt::CaseInsensitive);
        }
        return m_found;
    }

private:
    QStringView m_text;
    QStringView m_needle;
    qsizetype m_found = -2; // below every position: the first call searches
};

} // namespace modHTML2Text
