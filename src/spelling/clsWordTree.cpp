#include "spelling/clsWordTree.h"

QStringView WordList::at(qsizetype i) const
{
    const qsizetype begin = i == 0 ? 0 : m_ends.at(i - 1);
    return QStringView(m_text).sliced(begin, m_ends.at(i) - begin);
}

QStringList WordList::words() const
{
    QStringList result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        result.append(at(i).toString());
    return result;
}

void WordList::append(QStringView word)
{
    m_text.append(word);
    m_ends.append(m_text.size());
    // The text may have moved: the index is made again when next needed.
    m_index.reset();
}

const WordList::Index &WordList::index() const
{
    if (!m_index) {
        m_index = std::make_unique<Index>();
        m_index->exact.reserve(size());
        for (qsizetype i = 0; i < size(); ++i) {
            const QStringView word = at(i);
            m_index->exact.insert(word);
            if (word.isEmpty() || word.at(0) == word.at(0).toUpper())
                continue;
            const QString lowered = word.toString().toLower();
            if (lowered == word) {
                m_index->lowered.insert(word);
            } else {
                m_index->ownLowered.append(lowered);
                m_index->lowered.insert(m_index->ownLowered.constLast());
            }
        }
    }
    return *m_index;
}

bool WordList::containsExactly(QStringView word) const
{
    return index().exact.contains(word);
}

bool WordList::accepts(QStringView word) const
{
    const Index &words = index();
    return words.exact.contains(word) || words.lowered.contains(word.toString().toLower());
}

quint64 clsWordTree::key(QStringView code)
{
    // Codes are four characters; packing them spares a string per word while loading.
    quint64 packed = 0;
    for (int i = 0; i < 4; ++i)
        packed = (packed << 16) | (i < code.size() ? code.at(i).toUpper().unicode() : 0);
    return packed;
}

void clsWordTree::Add(QStringView strCode, QStringView strWord)
{
    m_root[key(strCode)].append(strWord);
}

const WordList *clsWordTree::GetCodeNode(QStringView strCode) const
{
    const auto found = m_root.find(key(strCode));
    return found == m_root.end() ? nullptr : &found->second;
}
