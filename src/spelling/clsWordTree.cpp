#include "spelling/clsWordTree.h"

void WordList::append(const QString &word)
{
    m_words.append(word);
    if (m_index)
        addToIndex(*m_index, word);
}

void WordList::addToIndex(Index &index, const QString &word)
{
    index.exact.insert(word);
    if (!word.isEmpty() && word.at(0) != word.at(0).toUpper())
        index.lowered.insert(word.toLower());
}

const WordList::Index &WordList::index() const
{
    if (!m_index) {
        m_index = std::make_unique<Index>();
        m_index->exact.reserve(m_words.size());
        for (const QString &word : m_words)
            addToIndex(*m_index, word);
    }
    return *m_index;
}

bool WordList::containsExactly(const QString &word) const
{
    return index().exact.contains(word);
}

bool WordList::accepts(const QString &word) const
{
    const Index &words = index();
    return words.exact.contains(word) || words.lowered.contains(word.toLower());
}

quint64 clsWordTree::key(QStringView code)
{
    // Codes are four characters; packing them spares a string per word while loading.
    quint64 packed = 0;
    for (int i = 0; i < 4; ++i)
        packed = (packed << 16) | (i < code.size() ? code.at(i).toUpper().unicode() : 0);
    return packed;
}

void clsWordTree::Add(QStringView strCode, const QString &strWord)
{
    m_root[key(strCode)].append(strWord);
}

const WordList *clsWordTree::GetCodeNode(QStringView strCode) const
{
    const auto found = m_root.find(key(strCode));
    return found == m_root.end() ? nullptr : &found->second;
}
