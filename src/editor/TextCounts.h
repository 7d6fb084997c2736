#pragma once

#include <QStringView>

// The counts of the statistics dialog. Only blanks separate words; the letter classes are
// the lower-case a-z only, so capitals, umlauts, digits and line breaks are "other".
struct TextCounts {
    int words = 0;
    int vowels = 0;
    int consonants = 0;
    int others = 0;
    int blanks = 0;
    int total = 0;
};

// A text that begins with a blank is counted in its total only.
TextCounts CountText(QStringView text);
