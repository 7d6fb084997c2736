#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <unordered_map>

// The words of one phonetic code, in the order they were added. They are kept one after
// another in one string, so a dictionary of hundreds of thousands of words loads without a
// string for each; lookups build an index of the list on first use, so checking a word costs
// the same however long the list is.
class WordList {
public:
    QStringList words() const;
    qsizetype size() const { return m_ends.size(); }
    void append(QStringView word);
    // An entry equal to the word, letter for letter.
    bool containsExactly(QStringView word) const;
    // An entry equal to the word, ignoring case for entries that start with a small letter.
    bool accepts(QStringView word) const;

private:
    QStringView at(qsizetype i) const;
    // Views into m_text and into `ownLowered`: valid until the next append, which drops it.
    struct Index {
        QSet<QStringView> exact;
        QSet<QStringView> lowered; // entries that start with a small letter, in small letters
                                   // (not case-folded: folding makes heiss equal to heiß)
        QStringList ownLowered;    // those that are not in small letters already
    };
    const Index &index() const;

    QString m_text;
    QList<qsizetype> m_ends; // where each word ends in m_text
    mutable std::unique_ptr<Index> m_index;
};

// The dictionary in memory: word lists keyed by a phonetic code (SoundexCode, always four
// characters). Keys are compared without regard to letter case; lists are never removed.
class clsWordTree {
public:
    void Add(QStringView strCode, QStringView strWord);
    // The list of that code, or nullptr.
    const WordList *GetCodeNode(QStringView strCode) const;
    int Count() const { return int(m_root.size()); }

private:
    static quint64 key(QStringView code);
    std::unordered_map<quint64, WordList> m_root;
};
