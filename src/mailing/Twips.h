#pragma once

#include <cmath>

// Sizes of the window layout are given in twips (1/1440 inch): 15 to a pixel at 96 dpi.
inline constexpr double kTwipsPerPixel = 15.0;

constexpr int twipsToPixels(int twips)
{
    return int(twips / kTwipsPerPixel + 0.5);
}
