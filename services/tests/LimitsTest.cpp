// The engine's image size limit (status -7030 above it).
#include "services/Limits.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageSideLimit, BilevelImagesMayBeLargerThanOthers)
{
    struct Case {
        int64_t side;
        int depth;
        bool fits;
    };
    // Both limits are inclusive: 32767 at one bit per pixel and 12288 at the other depths tried. A
    // side of 0 fits, while a negative side is refused at either kind of depth.
    const Case cases[] = {
        {0, 8, true},       {12288, 8, true},  {12289, 8, false}, {12288, 24, true},  {12289, 32, false},
        {32767, 1, true},   {32768, 1, false}, {12289, 1, true},  {-1, 1, false},     {-1, 24, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSideFits(c.side, c.depth), c.fits) << c.side << " at " << c.depth << " bits";
}

} // namespace
