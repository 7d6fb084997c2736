#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>

// The words of one phonetic code, in the order they were added. Lookups build an index of the
// list on first use, so checking a word costs the same however long the list is.
class WordList {
public:
    const QStringList &words() const { return m_words; }
    void append(const QString &word);
    // An entry equal to the word, letter for letter.
    bool containsExactly(const QString &word) const;
    // An entry equal to the word, ignoring case for entries that start with a lower-case letter.
    bool accepts(const QString &word) const;

private:
    struct Index {
        QSet<QString> exact;
        QSet<QString> lowered; // entries that start with a small letter, in small letters
        // (not case-folded: folding makes heiss equal to heiß)
    };
    static void addToIndex(Index &index, const QString &word);
    const Index &index() const;

    QStringList m_words;
    mutable std::unique_ptr<Index> m_index;
};

// The dictionary in memory: word lists keyed by a phonetic code (SoundexCode, always four
// characters). Keys are compared without regard to letter case; lists are never removed.
class clsWordTree {
public:
    void Add(QStringView strCode, const QString &strWord);
    // The list of that code, or nullptr.
    const WordList *GetCodeNode(QStringView strCode) const;
    int Count() const { return int(m_root.size()); }

private:
    static quint64 key(QStringView code);
    std::unordered_map<quint64, WordList> m_root;
};
