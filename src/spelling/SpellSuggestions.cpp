#include "spelling/SpellSuggestions.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace SpellSuggestions {
namespace {

constexpr double kEdit = 1.0;
constexpr double kNeighbourKey = 0.5;
constexpr double kSwap = 0.7;
constexpr double kDoubledLetter = 0.5;
constexpr double kSpelledOut = 0.25; // "ae" for "ä", "ss" for "ß"
constexpr double kSharpS = 0.5;      // "s" for "ß"
constexpr double kCaseOfFirstLetter = 0.1;

struct Key {
    double x;
    int row;
};

// German keyboard (QWERTZ); each row is shifted right against the one above it.
const QHash<QChar, Key> &keyboard()
{
    static const QHash<QChar, Key> keys = [] {
        QHash<QChar, Key> result;
        const QString rows[] = {QStringLiteral("qwertzuiopü"), QStringLiteral("asdfghjklöä"),
                                QStringLiteral("yxcvbnm")};
        const double shift[] = {0, 0.25, 0.75};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < rows[row].size(); ++column)
                result.insert(rows[row].at(column), Key{column + shift[row], row});
        return result;
    }();
    return keys;
}

bool neighbouringKeys(QChar a, QChar b)
{
    const auto ka = keyboard().constFind(a), kb = keyboard().constFind(b);
    if (ka == keyboard().cend() || kb == keyboard().cend())
        return false;
    return std::abs(ka->row - kb->row) <= 1 && std::abs(ka->x - kb->x) <= 1.0;
}

double substitution(QChar a, QChar b)
{
    if (a == b)
        return 0;
    if ((a == u's' && b == u'ß') || (a == u'ß' && b == u's'))
        return kSharpS;
    return neighbouringKeys(a, b) ? kNeighbourKey : kEdit;
}

// The spelled-out form of a German letter ("ae" for "ä"), or nothing.
QStringView spelledOut(QChar c)
{
    switch (c.unicode()) {
    case u'ä':
        return u"ae";
    case u'ö':
        return u"oe";
    case u'ü':
        return u"ue";
    case u'ß':
        return u"ss";
    default:
        return {};
    }
}

// Inserting or deleting s[i] costs less when it doubles the letter before it.
double insertion(const QString &s, qsizetype i)
{
    return i > 0 && s.at(i) == s.at(i - 1) ? kDoubledLetter : kEdit;
}

} // namespace

double Distance(QStringView typed, QStringView candidate)
{
    const QString a = typed.toString().toLower();
    const QString b = candidate.toString().toLower();
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1, 0));
    for (qsizetype i = 1; i <= n; ++i)
        d[i][0] = d[i - 1][0] + insertion(a, i - 1);
    for (qsizetype j = 1; j <= m; ++j)
        d[0][j] = d[0][j - 1] + insertion(b, j - 1);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            double best = std::min({d[i - 1][j] + insertion(a, i - 1), d[i][j - 1] + insertion(b, j - 1),
                                    d[i - 1][j - 1] + substitution(a.at(i - 1), b.at(j - 1))});
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                best = std::min(best, d[i - 2][j - 2] + kSwap);
            if (i > 1 && spelledOut(b.at(j - 1)) == QStringView(a).sliced(i - 2, 2))
                best = std::min(best, d[i - 2][j - 1] + kSpelledOut);
            if (j > 1 && spelledOut(a.at(i - 1)) == QStringView(b).sliced(j - 2, 2))
                best = std::min(best, d[i - 1][j - 2] + kSpelledOut);
            d[i][j] = best;
        }
    }
    return d[n][m];
}

QStringList Ranked(const QString &typed, const QStringList &candidates)
{
    struct Entry {
        QString word;
        double distance;
        qsizetype lengthDifference;
    };
    const bool typedCapital = !typed.isEmpty() && typed.front().isUpper();
    std::vector<Entry> entries;
    QSet<QString> seen;
    for (const QString &word : candidates) {
        if (word.isEmpty() || seen.contains(word))
            continue;
        seen.insert(word);
        const double caseCost = word.front().isUpper() != typedCapital ? kCaseOfFirstLetter : 0;
        entries.push_back({word, Distance(typed, word) + caseCost, std::abs(word.size() - typed.size())});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        if (x.distance != y.distance)
            return x.distance < y.distance;
        return x.lengthDifference < y.lengthDifference;
    });
    QStringList result;
    for (std::size_t i = 0; i < entries.size() && result.size() < kMaxShown; ++i)
        result.append(entries[i].word);
    return result;
}

} // namespace SpellSuggestions
