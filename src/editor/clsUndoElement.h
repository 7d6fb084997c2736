#pragma once

#include <QString>

// One recorded step: only the block between the longest common beginning (L characters)
// and the longest common end (R characters) of the text before and after the change.
// Before = first L + TextBlock_BeforeChange + last R; after likewise with the other block.
struct clsUndoElement {
    int MatchingCharsFromLeft = 0;
    int MatchingCharsFromRight = 0;
    QString TextBlock_BeforeChange;
    QString TextBlock_AfterChange;
    int SelStart_BeforeChange = 0;
    int SelLength_BeforeChange = 0;
    int SelStart_AfterChange = 0;
    int SelLength_AfterChange = 0;
};
