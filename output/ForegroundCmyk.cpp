#include <algorithm>

#include "output/OutputServices.h"

// Until the separation tables exist the foreground is separated plainly: the
// complement of each primary, with the grey all three share carried by the
// black ink. Pure primaries come out as full inks with no black.
void DeriveForegroundCmyk(BYTE* cmyk, const BYTE* rgb)
{
    if (cmyk == nullptr || rgb == nullptr)
        return;
    const int cyan = 255 - rgb[0];
    const int magenta = 255 - rgb[1];
    const int yellow = 255 - rgb[2];
    const int black = std::min({cyan, magenta, yellow});
    cmyk[0] = static_cast<BYTE>(cyan - black);
    cmyk[1] = static_cast<BYTE>(magenta - black);
    cmyk[2] = static_cast<BYTE>(yellow - black);
    cmyk[3] = static_cast<BYTE>(black);
}
