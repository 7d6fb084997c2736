/*
 * Maps named HTML entities to single characters through a table built once on first use. The
 * Latin-1 names get the codes 160 upward by their position in the list, four markup entities are
 * added, two entries are replaced by plain characters, and the table is sorted by name so that
 * lookups can binary search it. Names compare case-sensitively, so "Auml" and "auml" are separate
 * entries.
 */
#include "convert/HtmlEntities.h"

#include <QLatin1StringView>
#include <algorithm>
#include <array>
#include <vector>

namespace modHTML2Text {
namespace {

struct Entity {
    QLatin1StringView name;
    QChar character;
};

// The Latin-1 entity names for the characters 160 to 255, in code order. The soft
// hyphen is left out and plus-minus goes by "plusm", as mails written for this
// program expect.
constexpr std::array<const char *, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "",       "reg",    "macr",   "deg",    "plusm",  "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

std::vector<Entity> buildTable()
{
    std::vector<Entity> table;
    for (int i = 0; i < int(kLatin1Names.size()); ++i) {
        // The empty entry is skipped, but its index still counts, so the names after it keep their
        // codes: "reg" at index 14 gets 174.
        if (kLatin1Names[i][0] != '\0')
            table.push_back({QLatin1StringView(kLatin1Names[i]), QChar(160 + i)});
    }
    table.push_back({QLatin1StringView("amp"), QLatin1Char('&')});
    table.push_back({QLatin1StringView("quot"), QLatin1Char('"')});
    table.push_back({QLatin1StringView("lt"), QLatin1Char('<')});
    table.push_back({QLatin1StringView("gt"), QLatin1Char('>')});
    // Plain text readers want ordinary characters here.
    for (Entity &e : table) {
        // The no-break space becomes a plain space and the broken bar a plain '|'.
        if (e.name == QLatin1StringView("nbsp"))
            e.character = QLatin1Char(' ');
        else if (e.name == QLatin1StringView("brvbar"))
            e.character = QLatin1Char('|');
    }
    // lower_bound in lookupEntity needs the table in the same name order that its comparator uses.
    std::sort(table.begin(), table.end(), [](const Entity &a, const Entity &b) { return a.name < b.name; });
    return table;
}

} // namespace

std::optional<QChar> lookupEntity(QStringView name)
{
    // The static local is built on the first call only, and C++ makes that initialisation
    // thread-safe.
    static const std::vector<Entity> table = buildTable();
    const auto it =
        std::lower_bound(table.begin(), table.end(), name, [](const Entity &e, QStringView n) { return e.name < n; });
    // lower_bound returns the first entry not below the name, which may be a greater name or the
    // end, hence the equality test.
    if (it != table.end() && it->name == name)
        return it->character;
    return std::nullopt;
}

} // namespace modHTML2Text
