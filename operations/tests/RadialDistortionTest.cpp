// The squish and stretch distortions on real planes: the radial power law
// (identity, half radius to a quarter, the rim, the corners, the centre),
// the mirrored quarters of odd rectangles, the starting amount, the source
// read from the undo copy, refusals, cancel, a failing source, and amounts
// at the ends of 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/tmm/RegionBuffer.h"
#include "model/UndoStore.h"
#include "operations/filters/RadialDistortion.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "operations/tests/PictureFilterTestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

using operation_test::Bytes;
using operation_test::Noise;
using operation_test::Reports;

class RadialDistortionTest : public operation_test::PictureFilterTest {
protected:
    static void SetAmount(DistortionOperation& filter, int amount)
    {
        AmountWithPlaneBlock block;
        block.amount = static_cast<int16_t>(amount);
        filter.SetParameters(&block);
    }
    // A picture whose every pixel tells where it lies: x in the first
    // channel, y in the second, x + y in the third (all below 255).
    ImageDescriptorRecord* Coordinates(int w, int h)
    {
        Bytes bytes(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 3];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>((x + y) % 251);
            }
        return Picture(24, w, h, bytes);
    }
    // Where the distorted pixel (x, y) came from; (-1, -1) for white.
    static std::pair<int, int> From(const Bytes& after, int w, int x, int y)
    {
        const uint8_t* p = &after[(static_cast<size_t>(y) * w + x) * 3];
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            return {-1, -1};
        EXPECT_EQ(p[2], (p[0] + p[1]) % 251) << "a pixel made of two";
        return {p[0], p[1]};
    }
};

// Exponent 1 maps every point to itself but for the truncation of its
// offsets (at most one pixel toward the centre).
TEST_F(RadialDistortionTest, AmountZeroIsTheIdentityUpToTruncation)
{
    const int w = 61, h = 40;
    for (bool squish : {true, false}) {
        SCOPED_TRACE(squish ? "squish" : "stretch");
        SquishDistortion squishFilter;
        StretchDistortion stretchFilter;
        RadialDistortionOperation& filter = squish ? static_cast<RadialDistortionOperation&>(squishFilter) : stretchFilter;
        SetAmount(filter, 0);
        ImageDescriptorRecord* image = Coordinates(w, h);
        ASSERT_EQ(RunWithUndo(filter, image), 0);
        EXPECT_EQ(filter.exponent, 1.0);
        const Bytes after = Pixels(image);
        int exact = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [fx, fy] = From(after, w, x, y);
                ASSERT_LE(std::abs(fx - x), 1) << x << ", " << y;
                ASSERT_LE(std::abs(fy - y), 1) << x << ", " << y;
                exact += fx == x && fy == y;
            }
        EXPECT_GT(exact, w * h * 4 / 5);
    }
}

// The power law on a 64 x 64 rectangle (radius 32, centre 32, 32): the
// stretch of 50 (exponent 2) takes a pixel 16 from the centre from 8 away,
// the squish of 100 (exponent 0) takes the pixels of the top-left quarter
// from the rim along their ray (the diagonal's from 10, 10), and points
// past the rectangle are white. The other quarters mirror the first's map:
// the centre row and column take the moves of their neighbours.
TEST_F(RadialDistortionTest, TheRadialPowerLawMovesPixelsAlongTheirRay)
{
    const int w = 64, h = 64;
    struct Case {
        bool squish;
        int amount;
        int x, y;         // the destination pixel
        int fromX, fromY; // where it came from; -1 for white
    };
    const Case cases[] = {
        {false, 50, 48, 32, 40, 32},  {false, 50, 16, 32, 24, 32}, {false, 50, 32, 16, 32, 24},
        {false, 50, 32, 32, 32, 32},  {false, 50, 0, 0, -1, -1},   {false, 50, 63, 63, -1, -1},
        {false, 100, 36, 32, 32, 32}, {true, 100, 22, 22, 10, 10}, {true, 100, 31, 31, 10, 10},
        {true, 100, 1, 1, 10, 10},    {true, 50, 24, 24, 19, 19},  {true, 0, 5, 7, 5, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << (k.squish ? "squish " : "stretch ") << k.amount << " at " << k.x << ", "
                                          << k.y);
        SquishDistortion squish;
        StretchDistortion stretch;
        RadialDistortionOperation& filter = k.squish ? static_cast<RadialDistortionOperation&>(squish) : stretch;
        SetAmount(filter, k.amount);
        ImageDescriptorRecord* image = Coordinates(w, h);
        ASSERT_EQ(RunWithUndo(filter, image), 0);
        const auto [fx, fy] = From(Pixels(image), w, k.x, k.y);
        EXPECT_EQ(fx, k.fromX);
        EXPECT_EQ(fy, k.fromY);
    }
}

// The map holds the top-left quarter; the other quarters mirror it around
// the centre, which for an odd width lies in the right half (column
// (width + 1) / 2): pixel x right of it moves as its mirror
// left + right - x moves, the other way.
TEST_F(RadialDistortionTest, OddRectanglesMirrorTheTopLeftQuarter)
{
    const int w = 45, h = 31;
    StretchDistortion stretch;
    SetAmount(stretch, 30);
    ImageDescriptorRecord* image = Coordinates(w, h);
    ASSERT_EQ(RunWithUndo(stretch, image), 0);
    const Bytes after = Pixels(image);
    const int cx = (w + 1) / 2, cy = (h + 1) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int mx = x >= cx ? std::min(w - x, cx - 1) : x;
            const int my = y >= cy ? std::min(h - y, cy - 1) : y;
            const auto [mirrorX, mirrorY] = From(after, w, mx, my);
            const auto [fx, fy] = From(after, w, x, y);
            if (mirrorX < 0) {
                EXPECT_EQ(fx, -1) << x << ", " << y;
                continue;
            }
            const int ex = x >= cx ? std::max(x + mx - mirrorX, cx) : mirrorX;
            const int ey = y >= cy ? std::max(y + my - mirrorY, cy) : mirrorY;
            if (ex >= w || ey >= h) {
                EXPECT_EQ(fx, -1) << x << ", " << y; // mirrored past the rectangle: white
                continue;
            }
            EXPECT_EQ(fx, ex) << x << ", " << y;
            EXPECT_EQ(fy, ey) << x << ", " << y;
        }
}

// The source is the version before the run: a picture moved on top of
// itself reads nothing it has already written.
TEST_F(RadialDistortionTest, TheSourceIsTheUndoCopyAndUndoRestoresThePicture)
{
    const int w = 50, h = 36;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h, 4);
    ImageDescriptorRecord* image = Picture(8, w, h, bytes);
    SquishDistortion squish;
    SetAmount(squish, 40);
    ASSERT_EQ(RunWithUndo(squish, image), 0);
    const Bytes after = Pixels(image);
    EXPECT_NE(after, bytes);
    // Every pixel is a pixel of the original along its ray, or white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DistortionPoint from = squish.MapRadialPoint(x, y);
            if (x < (w + 1) / 2 && y < (h + 1) / 2 && from.x >= 0 && from.x < w && from.y >= 0 && from.y < h) {
                ASSERT_EQ(after[static_cast<size_t>(y) * w + x], bytes[static_cast<size_t>(from.y) * w + from.x])
                    << x << ", " << y;
            }
        }
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image), bytes);
}

// These commands have no dialog: a run before any parameters uses the
// amount 50 (a squish of exponent 0.5, a stretch of exponent 2).
TEST_F(RadialDistortionTest, AFirstRunWithoutParametersUsesFifty)
{
    SquishDistortion squish;
    StretchDistortion stretch;
    const struct {
        RadialDistortionOperation* filter;
        double exponent;
    } cases[] = {{&squish, 0.5}, {&stretch, 2.0}};
    for (const auto& k : cases) {
        ImageDescriptorRecord* image = Picture(8, 20, 20, Noise(400, 3));
        EXPECT_EQ(RunWithUndo(*k.filter, image), 0);
        EXPECT_DOUBLE_EQ(k.filter->exponent, k.exponent);
        EXPECT_TRUE(boxes_.empty());
    }
    // Past 50 the stretch grows by a tenth: 100 is exponent 7.
    SetAmount(stretch, 100);
    EXPECT_EQ(RunWithUndo(stretch, Picture(8, 20, 20, Noise(400, 3))), 0);
    EXPECT_DOUBLE_EQ(stretch.exponent, 7.0);
}

// Without a previous version to read (no undo taken, no clone) nothing
// runs; a rectangle of one pixel has no radius.
TEST_F(RadialDistortionTest, WithoutAPreviousVersionOrARadiusNothingRuns)
{
    const Bytes bytes = Noise(30 * 20, 5);
    ImageDescriptorRecord* image = Picture(8, 30, 20, bytes);
    StretchDistortion stretch;
    EXPECT_EQ(RunQuiet(stretch, image), kOperationNotRun);
    EXPECT_EQ(Pixels(image), bytes);
    const ShortRect dot(4, 4, 5, 5);
    EXPECT_EQ(RunWithUndo(stretch, image, &dot), kOperationNotRun);
    EXPECT_EQ(Pixels(image), bytes);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// Amounts at the ends of 16 bits: huge or negative exponents push points
// far beyond the picture (white) or toward the centre, never past what an
// integer holds; the centre stays where it is.
TEST_F(RadialDistortionTest, AmountsAtTheEndsOfSixteenBitsGiveWhiteOrTheCentre)
{
    const int w = 33, h = 21;
    for (int amount : {SHRT_MIN, -1000, -1, 101, 1000, SHRT_MAX})
        for (bool squish : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (squish ? "squish " : "stretch ") << amount);
            SquishDistortion squishFilter;
            StretchDistortion stretchFilter;
            RadialDistortionOperation& filter =
                squish ? static_cast<RadialDistortionOperation&>(squishFilter) : stretchFilter;
            SetAmount(filter, amount);
            ImageDescriptorRecord* image = Coordinates(w, h);
            ASSERT_EQ(RunWithUndo(filter, image), 0);
            const Bytes after = Pixels(image);
            const int cx = (w + 1) / 2, cy = (h + 1) / 2;
            const DistortionPoint centre = filter.MapRadialPoint(cx, cy);
            EXPECT_EQ(centre.x, cx);
            EXPECT_EQ(centre.y, cy);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto [fx, fy] = From(after, w, x, y);
                    ASSERT_TRUE(fx == -1 || (fx >= 0 && fx < w && fy >= 0 && fy < h)) << x << ", " << y;
                }
        }
}

// Escape during the run takes the picture back to its undo version.
TEST_F(RadialDistortionTest, CancelReturnsThePictureToItsUndoVersion)
{
    const int w = 80, h = 60;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h, 6);
    ImageDescriptorRecord* image = Picture(8, w, h, bytes);
    StretchDistortion stretch;
    SetAmount(stretch, 40);
    stretch.flags = static_cast<uint16_t>((stretch.flags & ~kOperationRefreshWhenDone) | kOperationSaveUndo |
                                          kOperationShowProgress);
    stretch.destImage = image;
    PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    vl::platform::AdvanceClock(kProgressEscapePollMs);
    EXPECT_EQ(stretch.RunOnPlane(&image->planes[0], nullptr), kOperationUndone);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Pixels(image), bytes);
    EXPECT_FALSE(CanRedo(image)); // the half-done version is gone
    ResetProgress();
}

// A source block that cannot be read fails the run with the read's status
// (reported as -7001) and the rows already moved are taken back.
TEST_F(RadialDistortionTest, AFailingSourceReadFailsTheRunAndTakesItBack)
{
    class LostSource : public StretchDistortion {
    public:
        int16_t Prepare() override
        {
            const int16_t prepared = StretchDistortion::Prepare();
            if (prepared == 0)
                RebindTmmRegionBuffer(cloneSourceBuffer, 0x7F00); // no such image
            return prepared;
        }
    };
    const Bytes bytes = Noise(40 * 30, 7);
    ImageDescriptorRecord* image = Picture(8, 40, 30, bytes);
    LostSource filter;
    SetAmount(filter, 20);
    const int16_t status = RunWithUndo(filter, image);
    EXPECT_LT(status, 0);
    EXPECT_EQ(filter.lastStatus, status);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].first, kStatusOutOfMemory);
    EXPECT_EQ(Reports()[0].second, status);
    EXPECT_EQ(Pixels(image), bytes);
    EXPECT_FALSE(CanRedo(image)); // the half-done version is gone
}

} // namespace
