// The filter engine against the real tiled memory: the integer Gaussian
// tables and kernels, the separable and three-row drivers with their edges,
// progress and cancel, feathering the mask, and unsharp masking from the
// plane's older version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "operations/CallbackTileOperation.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/NeighbourhoodFilter.h"
#include "operations/filters/SeparableFilter.h"
#include "operations/filters/UnsharpMask.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/Memory.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Each test gets its own engine memory and images. The helpers move tightly packed channel or mask
// bytes between a plane and a vector, so a test can compare a whole rectangle with one equality.
// The plain TEST cases on the Gaussian tables don't use the fixture and free their tables
// themselves.
class FilterEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        // A fatal failure here makes gtest skip the test body, so no test runs on engine memory
        // that didn't start. TearDown still runs.
        ASSERT_TRUE(memory_->Started());
        SetSmoothMaskBlend(1);
    }
    // The order matters: the images live in the engine memory, so they are freed before it is
    // reset. The two checks in between catch leaks. A filter that returns, even by cancel or
    // failure, must have closed its region buffers and freed its Gaussian tables.
    void TearDown() override
    {
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        EXPECT_EQ(GetGaussianTables().products, nullptr);
        memory_.reset();
        ResetProgress();
    }

    // The image is handed to images_, and TearDown frees it, so tests must not. Null is passed on
    // for the test to assert. The mask plane starts out fully set (255), so tests write it only
    // where something should be unselected.
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        if (image != nullptr)
            images_.push_back(image);
        return image;
    }
    // Depth 24 gives 3 bytes per pixel, 32 gives 4 and any other depth 1.
    static int Channels(const ImagePlaneDescriptor& plane) { return plane.depth == 24 ? 3 : (plane.depth == 32 ? 4 : 1); }
    // Channel bytes of a rectangle of the plane (of its mask plane with `mask`).
    static std::vector<uint8_t> Read(const ImagePlaneDescriptor& plane, const ShortRect& r, bool mask = false)
    {
        const int bpp = mask ? 1 : Channels(plane);
        // Right and bottom are exclusive and the rows are packed without padding: ShortRect(0, 2,
        // 20, 3) on a grey plane is row 2 alone, 20 bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * bpp);
        if (mask) {
            // The rectangle calls carry no image handle: they act on the image selected last, so
            // the selection must come right before them. EXPECT is used because ASSERT can't
            // return from a function that gives a value.
            EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
            EXPECT_EQ(TmmGetPlaneRect(bytes.data(), r.top, r.left, r.bottom - r.top, r.right - r.left), kTmmOk);
        } else {
            EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
            EXPECT_EQ(TmmGetPixelRect(bytes.data(), r.top, r.left, r.bottom - r.top, r.right - r.left,
                                      static_cast<uint8_t>(plane.planeMask & 0x0F)),
                      kTmmOk);
        }
        return bytes;
    }
    // The vector must hold exactly the bytes of the rectangle, in the layout Read returns; its
    // size is not checked. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void Write(const ImagePlaneDescriptor& plane, const ShortRect& r, const std::vector<uint8_t>& bytes,
                      bool mask = false)
    {
        if (mask) {
            ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
            ASSERT_EQ(TmmPutPlaneRect(bytes.data(), r.top, r.left, r.bottom - r.top, r.right - r.left), kTmmOk);
        } else {
            ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
            ASSERT_EQ(TmmPutPixelRect(bytes.data(), r.top, r.left, r.bottom - r.top, r.right - r.left,
                                      static_cast<uint8_t>(plane.planeMask & 0x0F)),
                      kTmmOk);
        }
    }
    // A plane of pseudo-random bytes.
    static std::vector<uint8_t> Noise(const ImagePlaneDescriptor& plane, unsigned seed)
    {
        // The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each run
        // and a failure can be repeated.
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height * Channels(plane));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }
    static ShortRect Whole(const ImagePlaneDescriptor& plane) { return ShortRect(0, 0, plane.width, plane.height); }

    // Declared before memory_ and so destroyed after it: the engine memory is given a path inside
    // this folder.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

// The kernel sum of one channel byte as the weights define it, with a plain
// division.
uint8_t FilterReferenceByte(const std::vector<uint8_t>& line, size_t at, int bpp)
{
    // The tables must have been built for the radius under test, and the line must have at least
    // that many pixels on both sides of the byte. Neighbours are bpp bytes apart, so a channel is
    // only mixed with itself.
    const GaussianTables& t = GetGaussianTables();
    // The centre counts with the fixed weight 64; the weights from the table start at distance 1.
    uint32_t sum = 64u * line[at];
    for (int j = 1; j <= t.radius; ++j)
        sum += t.weights[j] * (static_cast<uint32_t>(line[at + j * bpp]) + line[at - j * bpp]);
    // The division truncates. The kernels are compared with this byte for byte, so a kernel that
    // rounds to nearest would fail.
    return static_cast<uint8_t>(sum / t.normaliser);
}

TEST(GaussianTablesTest, WeightsAndNormalisersFollowTheSpread)
{
    ASSERT_EQ(BuildGaussianTables(2), 0);
    EXPECT_EQ(GetGaussianTables().weights[1], 32);
    EXPECT_EQ(GetGaussianTables().weights[2], 4);
    // The normaliser is the centre plus both sides: 64 + 2 * (32 + 4) = 136, and for radius 3
    // below 64 + 2 * (45 + 16 + 2) = 190.
    EXPECT_EQ(GetGaussianTables().normaliser, 136);
    ASSERT_EQ(BuildGaussianTables(3), 0);
    EXPECT_EQ(GetGaussianTables().weights[1], 45);
    EXPECT_EQ(GetGaussianTables().weights[2], 16);
    EXPECT_EQ(GetGaussianTables().weights[3], 2);
    EXPECT_EQ(GetGaussianTables().normaliser, 190);
    // The product table holds k x w(j) in rows of 256.
    const auto* products = static_cast<const int16_t*>(GlobalLock(GetGaussianTables().products));
    // Row 0 belongs to distance 1, as the centre has no row, so weight j is found in row j - 1.
    // Row 2 is distance 3 with weight 2, and 2 * 7 = 14.
    EXPECT_EQ(products[0 * 256 + 255], 45 * 255);
    EXPECT_EQ(products[2 * 256 + 7], 14);
    // The lock is given back before the tables are freed, as the handle must not be released while
    // locked.
    GlobalUnlock(GetGaussianTables().products);
    FreeGaussianTables();
    EXPECT_EQ(GetGaussianTables().products, nullptr);

    // The integer division truncates: radius 2 gives 8 / 6 = 1, radius 3 gives 15 / 6 = 2 and
    // radius 64 gives 4224 / 6 = 704.
    for (int n = 2; n <= kGaussianMaxRadius; ++n)
        EXPECT_EQ(GaussianSpread(n), n * (n + 2) / 6) << n;
    // Radii outside 2 .. 64 are held to it.
    const std::pair<int, int> clamps[] = {{0, 2}, {1, 2}, {-5, 2}, {64, 64}, {65, 64}, {100, 64}};
    for (const auto& [asked, used] : clamps) {
        ASSERT_EQ(BuildGaussianTables(asked), 0);
        EXPECT_EQ(GetGaussianTables().radius, used) << asked;
    }
    FreeGaussianTables();
}

TEST(GaussianTablesTest, AFailedProductTableGivesOutOfMemory)
{
    // With 0 the very next allocation fails; -1 turns the failing off again, which must happen
    // before anything else allocates. No table may be left behind, so there is nothing to free
    // here.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(BuildGaussianTables(8), kStatusOutOfMemory);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(GetGaussianTables().products, nullptr);
}

TEST(GaussianTablesTest, RowKernelsDivideExactlyForEveryRadiusAndChannelCount)
{
    std::mt19937 random(7);
    for (int n = kGaussianMinRadius; n <= kGaussianMaxRadius; ++n) {
        ASSERT_EQ(BuildGaussianTables(n), 0);
        for (int bpp = 1; bpp <= 4; ++bpp) {
            const int count = 37;
            // The kernel reads n pixels before and after the 37 it writes, so the line carries a
            // margin of n pixels on both sides and the kernel gets a pointer past the left one.
            std::vector<uint8_t> line(static_cast<size_t>(count + 2 * n) * bpp);
            for (uint8_t& b : line)
                b = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random());
            std::vector<uint8_t> out(static_cast<size_t>(count) * bpp);
            const SeparableRowFunction rows[] = {GaussianRow1, GaussianRow2, GaussianRow3, GaussianRow4};
            rows[bpp - 1](out.data(), line.data() + static_cast<size_t>(n) * bpp, count);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], FilterReferenceByte(line, static_cast<size_t>(n) * bpp + i, bpp))
                    << "radius " << n << ", " << bpp << " channels, byte " << i;
        }
        // All 255 stays 255: the weights sum to T.
        std::vector<uint8_t> white(static_cast<size_t>(2 * n + 1), 255);
        // Starts at 0, so a kernel that wrote nothing would not pass for a correct 255.
        uint8_t centre = 0;
        GaussianRow1(&centre, white.data() + n, 1);
        EXPECT_EQ(centre, 255) << n;
    }
    FreeGaussianTables();
}

TEST(GaussianTablesTest, ColumnKernelGivesTheRowKernelsBytesDownEachColumn)
{
    // Rows of 37 bytes (two vector widths and a rest), fewer rows than the
    // largest radii, so that the end rows stand for many rows past them.
    constexpr int kBytes = 37, kRows = 9;
    std::mt19937 random(12);
    std::vector<uint8_t> block(static_cast<size_t>(kBytes) * kRows);
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(random() % 3 == 0 ? 255 : random());
    for (int n = kGaussianMinRadius; n <= kGaussianMaxRadius; ++n) {
        ASSERT_EQ(BuildGaussianTables(n), 0);
        for (int y = 0; y < kRows; ++y) {
            // One pointer for each distance from -n to n. The kernel is handed the middle of the
            // array and indexes it from there in both directions, so the same row may appear many
            // times and no pixels are copied for the padding.
            std::vector<const uint8_t*> rows(static_cast<size_t>(2 * n + 1));
            for (int d = -n; d <= n; ++d) {
                const int row = std::clamp(y + d, 0, kRows - 1);
                rows[static_cast<size_t>(d + n)] = block.data() + static_cast<size_t>(row) * kBytes;
            }
            uint8_t out[kBytes];
            GaussianColumns(out, rows.data() + n, kBytes);
            for (int i = 0; i < kBytes; ++i) {
                // The column of byte i, padded with its end bytes.
                std::vector<uint8_t> column(static_cast<size_t>(kRows + 2 * n));
                // Entry k stands for row k - n, so row y sits at n + y, where the reference byte
                // is taken. With a step of 1 the row formula then serves for a column.
                for (size_t k = 0; k < column.size(); ++k) {
                    const int row = std::clamp(static_cast<int>(k) - n, 0, kRows - 1);
                    column[k] = block[static_cast<size_t>(row) * kBytes + i];
                }
                ASSERT_EQ(out[i], FilterReferenceByte(column, static_cast<size_t>(n + y), 1))
                    << "radius " << n << ", row " << y << ", byte " << i;
            }
        }
    }
    FreeGaussianTables();
}

TEST_F(FilterEngineTest, ARadiusTwoImpulseInOneRowSpreadsToTheWorkedValues)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 20, 5, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<uint8_t> row(20, 0);
    row[10] = 255;
    Write(plane, ShortRect(0, 2, 20, 3), row);
    // The rectangle is one row high, so the column pass sees only copies of that row above and
    // below. It weighs 120 to 120 * 136 / 136 = 120, and the result is that of the row pass alone.
    ASSERT_EQ(GaussianBlurArea(&plane, 1, ShortRect(0, 2, 20, 3), 2), 0);
    const std::vector<uint8_t> after = Read(plane, ShortRect(0, 2, 20, 3));
    // At distance 0 the value is 255 * 64 / 136 = 120, at distance 1 it is 255 * 32 / 136 = 60,
    // and at distance 2 it is 255 * 4 / 136 = 7.5, cut to 7. Distance 3 is out of reach.
    const std::vector<uint8_t> expected = {7, 60, 120, 60, 7};
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 8, after.begin() + 13), expected);
    EXPECT_EQ(after[7], 0);
    EXPECT_EQ(after[13], 0);
    // The rows around the rectangle are untouched.
    EXPECT_EQ(Read(plane, ShortRect(0, 1, 20, 2)), std::vector<uint8_t>(20, 0));
}

TEST_F(FilterEngineTest, SmallAndLargeRadiiActAsTheNearestAllowed)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 150, 140, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> noise = Noise(plane, 3);
    const ShortRect rect(5, 7, 145, 130);
    // The blur works in place, so the noise is written back before each run; otherwise the second
    // result would be a blur of the first.
    auto blurred = [&](int radius) {
        Write(plane, Whole(plane), noise);
        EXPECT_EQ(GaussianBlurArea(&plane, 135, rect, radius), 0);
        return Read(plane, Whole(plane));
    };
    const std::vector<uint8_t> two = blurred(2);
    // Without this check the comparisons below would also hold for a blur that does nothing.
    EXPECT_NE(two, noise);
    EXPECT_EQ(blurred(0), two);
    EXPECT_EQ(blurred(1), two);
    const std::vector<uint8_t> sixtyFour = blurred(64);
    EXPECT_EQ(blurred(100), sixtyFour);
}

TEST_F(FilterEngineTest, UniformAreasAndSingleColumnsStayExact)
{
    ImageDescriptorRecord* image = Image(32, kImageTypeFourChannel, 90, 70, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<uint8_t> uniform(static_cast<size_t>(90) * 70 * 4);
    // The four channels hold 40, 90, 140 and 190. They differ, so a kernel that mixed neighbouring
    // channels would change the bytes although the area is uniform.
    for (size_t i = 0; i < uniform.size(); ++i)
        uniform[i] = static_cast<uint8_t>(40 + 50 * (i % 4));
    Write(plane, Whole(plane), uniform);
    ASSERT_EQ(GaussianBlurArea(&plane, 143, ShortRect(3, 4, 80, 66), 9), 0);
    EXPECT_EQ(Read(plane, Whole(plane)), uniform);

    // Columns of one value each: a rectangle one pixel wide pads its pixel
    // into both margins and its column is uniform, so nothing moves.
    std::vector<uint8_t> stripes(uniform.size());
    // i / 4 is the pixel and % 90 its column, so column 45 holds 135 in all its channels. The cast
    // wraps from column 86 on: 258 becomes 2.
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = static_cast<uint8_t>((i / 4) % 90 * 3);
    Write(plane, Whole(plane), stripes);
    ASSERT_EQ(GaussianBlurArea(&plane, 143, ShortRect(45, 0, 46, 70), 5), 0);
    EXPECT_EQ(Read(plane, Whole(plane)), stripes);
}

TEST_F(FilterEngineTest, TheBlurWritesThroughTheSelectionMask)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 40, 40, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<uint8_t> row(40, 0);
    row[20] = 255;
    Write(plane, ShortRect(0, 20, 40, 21), row);
    // Nothing selected in the left half.
    Write(plane, ShortRect(0, 0, 20, 40), std::vector<uint8_t>(20 * 40, 0), true);
    // 129 is 0x80 | 1. Without the mask the row pass would put 255 * 45 / 190 = 60 at x = 19, and
    // the column pass would still leave 60 * 64 / 190 = 20 there, so a 0 shows that the mask held
    // the pixel back.
    ASSERT_EQ(GaussianBlurArea(&plane, 129, Whole(plane), 3), 0);
    const std::vector<uint8_t> after = Read(plane, ShortRect(0, 20, 40, 21));
    EXPECT_EQ(after[19], 0);
    EXPECT_GT(after[21], 0);
}

TEST_F(FilterEngineTest, FeatheringGrowsTheRectangleInsideThePlaneAndShrinksTheSelectionAfter)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 100, 80, 60);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> pixels = Read(plane, Whole(plane));
    Write(plane, Whole(plane), std::vector<uint8_t>(100 * 80, 0), true);
    // A selected square at the left edge and the selection rectangle around it.
    Write(plane, ShortRect(0, 30, 20, 50), std::vector<uint8_t>(20 * 20, 255), true);
    // Feathering starts from this rectangle and replaces it, which is why the plane is taken by
    // non-const reference here.
    plane.selection = ShortRect(0, 30, 20, 50);

    ASSERT_EQ(FeatherSelectionMask(image, kMaskLayout, 6), 0);
    const std::vector<uint8_t> mask = Read(plane, Whole(plane), true);
    auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 100 + x]; };
    // Spread past the old rectangle on the open sides, not beyond the radius.
    EXPECT_GT(at(22, 40), 0);
    EXPECT_GT(at(10, 27), 0);
    // The last selected column is 19 and radius 6 reaches column 25, so 26 is the first that must
    // stay 0. Upwards the first selected row is 30, so row 24 is the last reached and 23 stays 0.
    EXPECT_EQ(at(26, 40), 0);
    EXPECT_EQ(at(10, 23), 0);
    EXPECT_LT(at(19, 40), 255);
    // The selection rectangle is the box of the set mask bytes.
    int left = 100, top = 80, right = 0, bottom = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            if (at(x, y) != 0) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    EXPECT_EQ(plane.selection.left, left);
    EXPECT_EQ(plane.selection.top, top);
    EXPECT_EQ(plane.selection.right, right);
    EXPECT_EQ(plane.selection.bottom, bottom);
    EXPECT_EQ(left, 0);
    EXPECT_LT(right, 27);
    // The colour channels are not touched.
    EXPECT_EQ(Read(plane, Whole(plane)), pixels);

    // A selection rectangle wider than its set pixels shrinks to them.
    Write(plane, Whole(plane), std::vector<uint8_t>(100 * 80, 0), true);
    Write(plane, ShortRect(40, 30, 50, 40), std::vector<uint8_t>(100, 255), true);
    plane.selection = ShortRect(10, 10, 90, 70);
    ASSERT_EQ(BlurCurrentPlane(image, kMaskLayout, 2), 0);
    // The set square is 40 to 50 by 30 to 40, and radius 2 adds two pixels on each side. The
    // outermost ones get 255 * 4 / 136 = 7, which is still set, so the box ends exactly there.
    EXPECT_EQ(plane.selection.left, 38);
    EXPECT_EQ(plane.selection.top, 28);
    EXPECT_EQ(plane.selection.right, 52);
    EXPECT_EQ(plane.selection.bottom, 42);
}

// Counts the calls over both passes. The row function gets no context argument, so its state has
// to be global, and a test that cancels sets this to 0 first.
int g_filterRowCalls = 0;
// The number of the call that posts the Escape, counted from 1. The counter is raised before it is
// compared, so -1 is never met and means no cancel; tests put it back after the run.
int g_filterCancelAt = -1;
// Adds 1 to every byte and posts an Escape once the given call is done.
void FilterCountingRow(uint8_t* destination, const uint8_t* centre, int count)
{
    // The count is in pixels, so it is multiplied by the bytes per pixel of the running filter.
    for (int i = 0; i < count * FilterBytesPerPixel(); ++i)
        destination[i] = static_cast<uint8_t>(centre[i] + 1);
    if (++g_filterRowCalls == g_filterCancelAt) {
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        // The Escape is only looked for once the poll interval has passed, so the clock is moved
        // on by that much. This needs the manual clock, which the cancelling tests switch on
        // before the run.
        vl::platform::AdvanceClock(kProgressEscapePollMs);
    }
}

TEST_F(FilterEngineTest, CancellingInTheColumnPassKeepsTheRowsAndTheFirstColumns)
{
    vl::platform::UseManualClock(100000);
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 30, 20, 10);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    const ShortRect rect(5, 2, 25, 18);
    g_filterRowCalls = 0;
    // 16 rows, then the third column: the Escape is seen at its update.
    g_filterCancelAt = 16 + 3;
    // No column kernel is passed, so the column pass also goes through the row function, one call
    // per column, and a single counter can aim at either pass.
    EXPECT_EQ(RunSeparableFilter(&plane, 1, rect, 1, 1, 1, 1, FilterCountingRow), kStatusAlreadyReported);
    g_filterCancelAt = -1;
    vl::platform::UseRealClock();
    const std::vector<uint8_t> after = Read(plane, Whole(plane));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = rect.Contains(static_cast<int16_t>(x), static_cast<int16_t>(y));
            // Each pass adds 1 to what it writes. The first three columns, x = 5 to 7, had both
            // passes and hold 12, the rest of the rectangle had only the rows and holds 11, and
            // outside it the 10 remains.
            const int expected = !inside ? 10 : (x < rect.left + 3 ? 12 : 11);
            ASSERT_EQ(after[static_cast<size_t>(y) * 30 + x], expected) << x << ", " << y;
        }
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
    EXPECT_EQ(GetProgressDepth(), 0);
}

TEST_F(FilterEngineTest, CancellingInALaterBandOrStripWritesOnlyTheLinesDone)
{
    // Lines go through the region buffers 32 at a time: a cancel inside the
    // second band of rows or strip of columns keeps the lines before it in
    // that group and leaves the rest as they were read.
    struct CancelCase {
        int width, height;
        int cancelAt; // the row function call that posts the Escape
        int rowsDone, columnsDone;
    };
    const CancelCase cases[] = {
        {30, 45, 40, 40, 0},       // in the row pass, row 40 of 45
        {45, 20, 20 + 36, 20, 36}, // in the column pass, column 36 of 45
    };
    for (const CancelCase& c : cases) {
        vl::platform::UseManualClock(100000);
        ImageDescriptorRecord* image = Image(8, kImageTypeGrey, c.width, c.height, 10);
        ASSERT_NE(image, nullptr);
        const ImagePlaneDescriptor& plane = image->planes[0];
        g_filterRowCalls = 0;
        g_filterCancelAt = c.cancelAt;
        EXPECT_EQ(RunSeparableFilter(&plane, 1, Whole(plane), 1, 1, 1, 1, FilterCountingRow), kStatusAlreadyReported);
        g_filterCancelAt = -1;
        vl::platform::UseRealClock();
        const std::vector<uint8_t> after = Read(plane, Whole(plane));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The two passes are counted apart: a finished row adds 1 and a finished column
                // adds 1. In the first case no column was begun, so rows 0 to 39 hold 11 and the
                // last five 10.
                const int expected = 10 + (y < c.rowsDone ? 1 : 0) + (x < c.columnsDone ? 1 : 0);
                ASSERT_EQ(after[static_cast<size_t>(y) * c.width + x], expected)
                    << c.width << " x " << c.height << " at " << x << ", " << y;
            }
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        EXPECT_EQ(GetProgressDepth(), 0);
    }
}

// The blur as plainly as it can be said: every row of the rectangle, then
// every column, padded with its end pixels, each byte weighed by the tables
// and divided by T, and each pixel merged into the plane through its mask
// byte as a masked write merges it.
void FilterPlainBlurPass(std::vector<uint8_t>& pixels, const std::vector<uint8_t>& mask, int width, int bpp,
                         const ShortRect& r, bool columns)
{
    // The radius comes from the tables, so the caller builds them first and keeps them until both
    // passes are done.
    const int n = GetGaussianTables().radius;
    const int lines = columns ? r.right - r.left : r.bottom - r.top;
    const int length = columns ? r.bottom - r.top : r.right - r.left;
    // Turns a line and a position along it into a pixel index, so one loop serves rows and
    // columns. The result indexes the mask directly and is multiplied by bpp for the pixels.
    auto at = [&](int line, int k) {
        const int x = columns ? r.left + line : r.left + k;
        const int y = columns ? r.top + k : r.top + line;
        return static_cast<size_t>(y) * width + x;
    };
    for (int line = 0; line < lines; ++line) {
        // The whole line is copied before anything is stored, so each byte is weighed from
        // unblurred neighbours although the result goes back in place.
        std::vector<uint8_t> padded(static_cast<size_t>(length + 2 * n) * bpp);
        for (int k = -n; k < length + n; ++k)
            for (int c = 0; c < bpp; ++c)
                padded[static_cast<size_t>(k + n) * bpp + c] = pixels[at(line, std::clamp(k, 0, length - 1)) * bpp + c];
        for (int k = 0; k < length; ++k) {
            const int weight = GetMaskWeightTable()[mask[at(line, k)]];
            for (int c = 0; c < bpp; ++c) {
                uint8_t& stored = pixels[at(line, k) * bpp + c];
                const int value = FilterReferenceByte(padded, static_cast<size_t>(k + n) * bpp + c, bpp);
                // Weight 0 keeps the stored byte and 256 replaces it. At 128, a stored 100 and a
                // blurred 50 give (100 * 128 + 128 * 50) / 256 = 75.
                stored = static_cast<uint8_t>((stored * (256 - weight) + weight * value) / 256);
            }
        }
    }
}

TEST_F(FilterEngineTest, StripsAndBandsGiveThePlainBlurAtAnyWidthAndSelectionEdge)
{
    // Widths that leave a short last strip of 32 columns, rectangles inside
    // the plane and at its edges, masks with edges inside the rectangle, and
    // a plane tall enough for a strip's masked write to take several bands.
    // Both ways of running the column pass, whole strips through the column
    // kernel and column by column through the row kernel, give the plain
    // blur.
    enum MaskKind { kAll, kEdge, kNoise };
    struct StripCase {
        int depth, type, width, height;
        ShortRect rect;
        int radius;
        MaskKind mask;
    };
    // The rectangles are 75, 133, 37, 33 and 39 pixels wide, leaving last strips of 11, 5, 5, 1
    // and 7 columns. In the third the radius of 64 exceeds both sides of the rectangle, so padding
    // reaches past both ends of a line.
    const StripCase cases[] = {
        {24, kImageTypeRgb, 75, 40, ShortRect(0, 0, 75, 40), 2, kAll},
        {24, kImageTypeRgb, 150, 70, ShortRect(5, 3, 138, 66), 8, kEdge},
        {8, kImageTypeGrey, 97, 45, ShortRect(60, 10, 97, 45), 64, kNoise},
        {32, kImageTypeFourChannel, 33, 50, ShortRect(0, 0, 33, 50), 3, kEdge},
        {24, kImageTypeRgb, 40, 420, ShortRect(1, 0, 40, 420), 5, kNoise},
    };
    for (const StripCase& c : cases) {
        ImageDescriptorRecord* image = Image(c.depth, c.type, c.width, c.height, 0);
        ASSERT_NE(image, nullptr);
        const ImagePlaneDescriptor& plane = image->planes[0];
        const int bpp = Channels(plane);
        // The low four bits name the plane's channels; 0x80 is added for the write through the
        // mask. This gives 129 for grey, 135 for RGB and 143 for four channels, the numbers other
        // tests write out.
        const uint16_t layout = static_cast<uint16_t>(0x80 | (plane.planeMask & 0x0F));
        const std::vector<uint8_t> noise = Noise(plane, static_cast<unsigned>(c.width));
        std::vector<uint8_t> mask(static_cast<size_t>(c.width) * c.height, 255);
        std::mt19937 random(static_cast<unsigned>(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t& m = mask[static_cast<size_t>(y) * c.width + x];
                // The edge mask has an unselected third, a band of partial values up to the
                // middle, and a fully selected rest. In the 33 wide plane the band runs from 11 *
                // 9 = 99 to 15 * 9 = 135; in the 150 wide one the cast wraps.
                if (c.mask == kEdge)
                    m = x < c.width / 3 ? 0 : (x < c.width / 2 ? static_cast<uint8_t>(x * 9) : 255);
                else if (c.mask == kNoise)
                    m = random() % 3 == 0 ? 255 : static_cast<uint8_t>(random());
            }
        Write(plane, Whole(plane), mask, true);

        ASSERT_EQ(BuildGaussianTables(c.radius), 0);
        std::vector<uint8_t> expected = noise;
        // Rows come first, then columns on their result. Both passes truncate and merge through
        // the mask, so the other order could give different bytes.
        FilterPlainBlurPass(expected, mask, c.width, bpp, c.rect, false);
        FilterPlainBlurPass(expected, mask, c.width, bpp, c.rect, true);
        // The reference needs the tables in place, while GaussianBlurArea below takes a radius and
        // sets up its own. The direct run of the separable filter further down needs them built by
        // the caller again.
        FreeGaussianTables();

        Write(plane, Whole(plane), noise);
        ASSERT_EQ(GaussianBlurArea(&plane, layout, c.rect, c.radius), 0);
        EXPECT_EQ(Read(plane, Whole(plane)), expected) << c.width << " x " << c.height << " strips";

        Write(plane, Whole(plane), noise);
        ASSERT_EQ(BuildGaussianTables(c.radius), 0);
        const SeparableRowFunction rows[] = {GaussianRow1, GaussianRow2, GaussianRow3, GaussianRow4};
        const int n = c.radius;
        EXPECT_EQ(RunSeparableFilter(&plane, layout, c.rect, n, n, n, n, rows[bpp - 1]), 0);
        FreeGaussianTables();
        EXPECT_EQ(Read(plane, Whole(plane)), expected) << c.width << " x " << c.height << " column by column";
        // The mask itself is only read.
        EXPECT_EQ(Read(plane, Whole(plane), true), mask);
    }
}

// Filled by FilterRecordProgress, as the callback is a plain function without context. It must be
// cleared before a run whose values are checked.
std::vector<int16_t> g_filterProgress;
void FilterRecordProgress(int16_t value) { g_filterProgress.push_back(value); }

TEST_F(FilterEngineTest, WithoutRegionBuffersNothingChanges)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 30, 20, 10);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<TmmRegionBuffer*> taken;
    // Leaves a single buffer free, which is too few for the filter, so it has to fail part way and
    // give back whatever it had opened. The count afterwards shows both that all of these were
    // opened and that none of the filter's remain.
    for (int i = 0; i < kMaxRegionBuffers - 1; ++i)
        taken.push_back(OpenTmmRegionBuffer(plane.tmmImage, 16, 0));
    SetProgressCallback(FilterRecordProgress);
    g_filterProgress.clear();
    EXPECT_EQ(RunSeparableFilter(&plane, 1, Whole(plane), 2, 2, 2, 2, GaussianRow1), kStatusOutOfMemory);
    SetProgressCallback(nullptr);
    EXPECT_EQ(OpenTmmRegionBufferCount(), kMaxRegionBuffers - 1);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        CloseTmmRegionBuffer(*it);
    EXPECT_EQ(Read(plane, Whole(plane)), std::vector<uint8_t>(600, 10));
    // The progress display was opened and closed.
    EXPECT_FALSE(g_filterProgress.empty());

    // Progress runs 0 .. 50 over the rows and 50 .. 100 over the columns.
    SetProgressCallback(FilterRecordProgress);
    g_filterProgress.clear();
    EXPECT_EQ(RunSeparableFilter(&plane, 1, ShortRect(0, 0, 4, 2), 1, 1, 1, 1, FilterCountingRow), 0);
    SetProgressCallback(nullptr);
    // The first and last 0 are the opening and closing of the display. The two rows report 0 and
    // 50 / 2 = 25; the four columns report 50 plus 0, 12, 25 and 37, as 50 / 4 = 12.5 is truncated
    // after multiplying.
    const std::vector<int16_t> expected = {0, 0, 25, 50, 62, 75, 87, 0};
    EXPECT_EQ(g_filterProgress, expected);
}

// Holds copies of the three rows the row function was given, each with its one-pixel margins, so a
// test can examine them after the run has ended.
struct NeighbourhoodCall {
    std::vector<uint8_t> previous, current, next;
};
std::vector<NeighbourhoodCall> g_neighbourhoodCalls;
// Adding 1 shows whether a byte was prepared exactly once: left out it would keep its value, and
// prepared twice it would be 2 higher. The length includes both margins.
void NeighbourhoodPrepareAddOne(uint8_t* row, int length)
{
    for (int i = 0; i < length; ++i)
        row[i] = static_cast<uint8_t>(row[i] + 1);
}
// Records the rows and writes the largest of the three around each pixel's
// column.
void NeighbourhoodRecordMax(uint8_t* output, const uint8_t* previous, const uint8_t* current, const uint8_t* next,
                            int width)
{
    g_neighbourhoodCalls.push_back({std::vector<uint8_t>(previous, previous + width + 2),
                                    std::vector<uint8_t>(current, current + width + 2),
                                    std::vector<uint8_t>(next, next + width + 2)});
    // The input rows begin with a margin byte, so output x lines up with input x + 1. Only the
    // pixel's own column is compared; the side neighbours are recorded but have no effect on the
    // output.
    for (int x = 0; x < width; ++x)
        output[x] = std::max({previous[x + 1], current[x + 1], next[x + 1]});
}

TEST_F(FilterEngineTest, NeighbourhoodRunOnOneRowInBothEdgeModes)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 10, 3, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    Write(plane, ShortRect(2, 1, 6, 2), {10, 20, 30, 40}, true);
    const int16_t mask = MaskPlaneHandle(&plane);

    // Replicate mode: the margins copy the end pixels, and the rows above
    // and below are the row itself.
    g_neighbourhoodCalls.clear();
    // The fourth argument picks the edge mode: 7 replicates here, while the 0 and 255 used
    // elsewhere in these tests are themselves the constant edge values.
    ASSERT_EQ(RunNeighbourhoodFilter(mask, ShortRect(2, 1, 6, 2), 7, NeighbourhoodPrepareAddOne, NeighbourhoodRecordMax),
              0);
    ASSERT_EQ(g_neighbourhoodCalls.size(), 1u);
    const std::vector<uint8_t> replicated = {11, 11, 21, 31, 41, 41};
    EXPECT_EQ(g_neighbourhoodCalls[0].current, replicated);
    EXPECT_EQ(g_neighbourhoodCalls[0].previous, replicated);
    EXPECT_EQ(g_neighbourhoodCalls[0].next, replicated);

    // Constant mode: the margins and the rows beyond are the edge value,
    // prepared like every row.
    Write(plane, ShortRect(2, 1, 6, 2), {10, 20, 30, 40}, true);
    g_neighbourhoodCalls.clear();
    ASSERT_EQ(RunNeighbourhoodFilter(mask, ShortRect(2, 1, 6, 2), 0, NeighbourhoodPrepareAddOne, NeighbourhoodRecordMax),
              0);
    ASSERT_EQ(g_neighbourhoodCalls.size(), 1u);
    EXPECT_EQ(g_neighbourhoodCalls[0].current, (std::vector<uint8_t>{1, 11, 21, 31, 41, 1}));
    EXPECT_EQ(g_neighbourhoodCalls[0].previous, std::vector<uint8_t>(6, 1));
    EXPECT_EQ(g_neighbourhoodCalls[0].next, std::vector<uint8_t>(6, 1));
    // The rows above and below are all 1, so the largest value is the prepared row itself. The
    // mask bytes left of the rectangle keep the 255 they were created with.
    EXPECT_EQ(Read(plane, ShortRect(2, 1, 6, 2), true), (std::vector<uint8_t>{11, 21, 31, 41}));
    EXPECT_EQ(Read(plane, ShortRect(0, 1, 2, 2), true), (std::vector<uint8_t>{255, 255}));
}

TEST_F(FilterEngineTest, NeighbourhoodRowsSeeTheirNeighboursAndReportProgress)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 5, 70, 0);
    ASSERT_NE(image, nullptr);
    const ImagePlaneDescriptor& plane = image->planes[0];
    std::vector<uint8_t> column(5 * 70, 0);
    // One set byte at row 10, column 2. The function looks one row up and down, so rows 9 to 11
    // become 200.
    column[10 * 5 + 2] = 200;
    Write(plane, Whole(plane), column, true);
    SetProgressCallback(FilterRecordProgress);
    g_filterProgress.clear();
    g_neighbourhoodCalls.clear();
    ASSERT_EQ(RunNeighbourhoodFilter(MaskPlaneHandle(&plane), Whole(plane), 255,
                                     [](uint8_t*, int) {}, NeighbourhoodRecordMax),
              0);
    SetProgressCallback(nullptr);
    EXPECT_EQ(g_neighbourhoodCalls.size(), 70u);
    const std::vector<uint8_t> after = Read(plane, Whole(plane), true);
    EXPECT_EQ(after[9 * 5 + 2], 200);
    EXPECT_EQ(after[11 * 5 + 2], 200);
    // Shows that the filter reads the rows as they were before the run. If row 12 saw the new row
    // 11, the 200 would run on down the column.
    EXPECT_EQ(after[12 * 5 + 2], 0);
    // The constant rows above the first and below the last row are 255.
    EXPECT_EQ(after[0], 255);
    EXPECT_EQ(after[69 * 5], 255);
    // After the first row and every 32nd after it, between begin and end.
    const std::vector<int16_t> expected = {0, 1, 47, 92, 0};
    EXPECT_EQ(g_filterProgress, expected);

    // No memory for the rows: nothing changes.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(RunNeighbourhoodFilter(MaskPlaneHandle(&plane), Whole(plane), 255, [](uint8_t*, int) {},
                                     NeighbourhoodRecordMax),
              kStatusOutOfMemory);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(Read(plane, Whole(plane), true), after);
}

TEST_F(FilterEngineTest, UnsharpReadsTheOlderVersionAndCombinesByAmountAndThreshold)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 120, 90, 0);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> noise = Noise(plane, 11);
    const ShortRect rect(10, 5, 110, 85);
    plane.selection = rect;
    // As saving undo does: the plane moves to a new version, the one before
    // keeps the pixels.
    auto freshVersion = [&]() {
        Write(plane, Whole(plane), noise);
        const int16_t clone = TmmCloneImage(plane.tmmImage);
        ASSERT_GT(clone, 0);
        plane.tmmImage = clone;
    };

    // Both pairs must leave the plane alone. Amount 0 gives a factor of 100, and (100 * o - 0 * b)
    // / 100 is o. With threshold 255 no difference between two bytes can exceed it.
    for (const auto& [amount, threshold] : {std::pair{0, 0}, std::pair{70, 255}}) {
        freshVersion();
        ASSERT_EQ(UnsharpMaskArea(image, 135, amount, 4, threshold), 0) << amount;
        EXPECT_EQ(Read(plane, Whole(plane)), noise) << amount;
    }

    // Amount 50, threshold 10: each byte against the blurred value.
    freshVersion();
    // The plain blur with the same radius and rectangle supplies the blurred values, and the next
    // fresh version puts the noise back for the real run.
    ASSERT_EQ(GaussianBlurArea(&plane, 135, rect, 4), 0);
    const std::vector<uint8_t> blurred = Read(plane, Whole(plane));
    freshVersion();
    ASSERT_EQ(UnsharpMaskArea(image, 135, 50, 4, 10), 0);
    const std::vector<uint8_t> sharpened = Read(plane, Whole(plane));
    // 49 * 50 / 100 truncates to 24, so f is 76 and the divisor 2 * 76 - 100 = 52.
    const int f = 100 - 49 * 50 / 100;
    for (size_t i = 0; i < noise.size(); ++i) {
        const int o = noise[i], b = blurred[i];
        // With o = 100 and b = 80 the difference of 20 is over the threshold and the result is
        // (7600 - 1920) / 52 = 109. Outside the rectangle b equals o, so the same line expects
        // those bytes unchanged.
        const int expected = std::abs(b - o) <= 10 ? o : std::clamp((f * o - (100 - f) * b) / (2 * f - 100), 0, 255);
        ASSERT_EQ(sharpened[i], expected) << i;
    }

    // Amounts above 100 act as 100 (a divisor of 2, never 0).
    freshVersion();
    ASSERT_EQ(UnsharpMaskArea(image, 135, 100, 4, 0), 0);
    const std::vector<uint8_t> hundred = Read(plane, Whole(plane));
    freshVersion();
    ASSERT_EQ(UnsharpMaskArea(image, 135, 150, 4, 0), 0);
    EXPECT_EQ(Read(plane, Whole(plane)), hundred);
    // 100 - 49 = 51 is the smallest factor. Unclamped, 150 would give 100 - 73 = 27 and a negative
    // divisor; a negative amount counts as 0 and gives 100.
    EXPECT_EQ(UnsharpFactor(150), 51);
    EXPECT_EQ(UnsharpFactor(-20), 100);
}

TEST_F(FilterEngineTest, UnsharpWithoutAnOlderVersionFailsAndChangesNothing)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 60, 40, 0);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];
    const std::vector<uint8_t> noise = Noise(plane, 5);
    Write(plane, Whole(plane), noise);
    // The plane was never cloned, so there is no version to read the originals from. The call
    // reports this with the out of memory status and must leave the pixels as they are.
    EXPECT_EQ(UnsharpMaskArea(image, 135, 50, 4, 0), kStatusOutOfMemory);
    EXPECT_EQ(Read(plane, Whole(plane)), noise);

    // Nor may the version before a resize stand in for it.
    ImagePlaneDescriptor smaller;
    smaller.Assign(plane);
    smaller.width = 30;
    ASSERT_GT(AllocateImagePixelsUnreserved(&smaller, 0, image->serial), 0);
    // Links the two images by hand as clone and source, so the 30 wide image takes the place of
    // the older version of the 60 wide plane. It must be refused for its size, with the same
    // status as having none.
    TmmSetClone(smaller.tmmImage, plane.tmmImage);
    TmmSetCloneSource(plane.tmmImage, smaller.tmmImage);
    EXPECT_EQ(UnsharpMaskArea(image, 135, 50, 4, 0), kStatusOutOfMemory);
    EXPECT_EQ(Read(plane, Whole(plane)), noise);
}

TEST_F(FilterEngineTest, UnsharpOfTheMaskRecomputesTheSelection)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 50, 50, 0);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& plane = image->planes[0];
    Write(plane, Whole(plane), std::vector<uint8_t>(2500, 0), true);
    Write(plane, ShortRect(20, 20, 30, 30), std::vector<uint8_t>(100, 200), true);
    plane.selection = ShortRect(0, 0, 50, 50);
    // Unsharp masking fails without an older version, for the mask as for the colours, so one is
    // made once the mask is written.
    const int16_t clone = TmmCloneImage(plane.tmmImage);
    ASSERT_GT(clone, 0);
    plane.tmmImage = clone;
    ASSERT_EQ(UnsharpMaskArea(image, kMaskLayout, 100, 3, 0), 0);
    // The set square runs from 20 to 30, and radius 3 can reach no further than 17 and 33. The
    // last check makes sure the 50 wide rectangle from before was really replaced.
    EXPECT_GE(plane.selection.left, 17);
    EXPECT_LE(plane.selection.right, 33);
    EXPECT_LT(plane.selection.right - plane.selection.left, 50);
}

} // namespace
