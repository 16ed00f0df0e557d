// Size checks for the engine and its file readers and writers: the checked
// arithmetic of the platform layer (every size taken from a file goes
// through it before an allocation or an index), and the largest image the
// engine makes.
#pragma once

#include <cstdint>

#include "platform/win/Limits.h"

using vl::platform::CheckedAdd;
using vl::platform::CheckedImageBytes;
using vl::platform::CheckedMul;
using vl::platform::CheckedRowBytes;
using vl::platform::RangeFits;

// Image sides above these are refused with -7030: 32767 pixels for 1-bit
// images, 12288 for every other depth.
constexpr int32_t kMaxBilevelImageSide = 32767;
constexpr int32_t kMaxImageSide = 12288;

constexpr bool ImageSideFits(int64_t side, int depth)
{
    return side >= 0 && side <= (depth == 1 ? kMaxBilevelImageSide : kMaxImageSide);
}

// The sides of the last picture a reader refused for the side limit, so that
// whoever reports the refusal can name the limit; a limit of 0 when none
// was refused since the last take.
struct RefusedImageSides {
    int64_t width = 0;
    int64_t height = 0;
    int32_t limit = 0;
};
inline RefusedImageSides g_refusedImageSides;
inline void NoteRefusedImageSides(int64_t width, int64_t height, int depth)
{
    g_refusedImageSides = {width, height, depth == 1 ? kMaxBilevelImageSide : kMaxImageSide};
}
inline RefusedImageSides TakeRefusedImageSides()
{
    const RefusedImageSides taken = g_refusedImageSides;
    g_refusedImageSides = RefusedImageSides{};
    return taken;
}
