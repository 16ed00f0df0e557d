// The selection work: the span seed fill against a plain flood fill, the
// work mask with its pixel views, and the combination with the selection
// mask by mode.
#include "tools/SelectionWorkMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionEngineState.h"
#include "platform/testsupport/TempFolder.h"
#include "services/Status.h"

namespace {

// A mask held in memory, read and written a row at a time by the fill.
struct MemoryMask {
    int width = 0;
    int height = 0;
    // Rows are packed with no padding, so pixel (x, y) sits at y * width + x. Row and At both rely
    // on this, and on bytes holding width * height entries.
    std::vector<uint8_t> bytes;
    int reads = 0;
    int writes = 0;
    // Compared with the counter before it is raised, so counting starts at 0: a value of 3 makes
    // the fourth read fail.
    int failReadAt = -1;  // the read that answers null, -1 never
    int failWriteAt = -1; // the write that fails, -1 never

    uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * width; }
    uint8_t& At(int x, int y) { return bytes[static_cast<size_t>(y) * width + x]; }
};

// Row source for the fill. It hands out a pointer straight into the mask, so what the fill stores
// there is already in place before the matching write call.
uint8_t* ReadMemoryRow(int row, void* context)
{
    auto* mask = static_cast<MemoryMask*>(context);
    // The counter comes first in the condition, so a read of a row outside the mask is counted as
    // well. The range check has to stand here because Row itself checks nothing.
    if (mask->reads++ == mask->failReadAt || row < 0 || row >= mask->height)
        return nullptr;
    return mask->Row(row);
}

// Row sink for the fill. There is nothing to copy back, since the row handed out is the mask's own
// storage. The call only counts itself and answers -1 at the chosen write, 0 otherwise.
int16_t WriteMemoryRow(void* context)
{
    auto* mask = static_cast<MemoryMask*>(context);
    return mask->writes++ == mask->failWriteAt ? int16_t{-1} : int16_t{0};
}

// Random bytes of which about `density` have the inside bit 1; the others
// hold values without it.
MemoryMask Noise(int width, int height, double density, unsigned seed)
{
    MemoryMask mask;
    mask.width = width;
    mask.height = height;
    mask.bytes.resize(static_cast<size_t>(width) * height);
    // The generator is seeded explicitly, so a failing seed number printed by a test brings back
    // the same mask on the next run.
    std::mt19937 random(seed);
    // Draws lie from 0 up to but not including 1, so a density of 1.0 gives a mask that is inside
    // throughout; the tests of refused seeds and failing rows use that.
    std::uniform_real_distribution<double> chance(0, 1);
    // An inside byte is 0x21 and an outside byte 0x40. The extra bit 0x20 means a fill that
    // compares with 0x01 instead of testing the bit would miss these pixels. Neither value equals
    // kFilled, so noise is not mistaken for filled area.
    for (uint8_t& b : mask.bytes)
        b = chance(random) < density ? 0x01 | 0x20 : 0x40;
    return mask;
}

// The pixels a plain breadth-first flood fill reaches from the seed through
// four-neighbours inside the window.
std::vector<bool> FloodFill(MemoryMask mask, ShortPoint seed, const ShortRect& window, uint8_t inside)
{
    // The reference answer is kept in a separate array and the mask is taken by value, so the
    // caller's mask is still unfilled when the span fill runs on it.
    std::vector<bool> reached(mask.bytes.size(), false);
    // The window test stands before the byte access and short-circuits it, so neighbours beyond
    // the window are not looked up. This holds only while the window itself lies within the mask.
    // Right and bottom are exclusive.
    auto in = [&](int x, int y) {
        return x >= window.left && x < window.right && y >= window.top && y < window.bottom &&
               (mask.At(x, y) & inside) != 0 && !reached[static_cast<size_t>(y) * mask.width + x];
    };
    if (!in(seed.x, seed.y))
        return reached;
    std::deque<std::pair<int, int>> queue{{seed.x, seed.y}};
    // Pixels are marked when they are queued, not when they are taken out. Marking later would let
    // several neighbours queue the same pixel.
    reached[static_cast<size_t>(seed.y) * mask.width + seed.x] = true;
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            if (in(x + dx[k], y + dy[k])) {
                reached[static_cast<size_t>(y + dy[k]) * mask.width + x + dx[k]] = true;
                queue.emplace_back(x + dx[k], y + dy[k]);
            }
        }
    }
    return reached;
}

// The inside bit 0x01 is clear in this value, so a filled pixel no longer counts as inside. A set
// value that kept the bit is refused, as the case with 0x81 checks.
constexpr uint8_t kFilled = 0x80;

// Turns a filled mask into the same form as FloodFill's answer, so the two can be compared pixel
// for pixel, outside the window as well.
std::vector<bool> FilledBy(const MemoryMask& mask)
{
    std::vector<bool> filled(mask.bytes.size());
    for (size_t i = 0; i < filled.size(); ++i)
        filled[i] = mask.bytes[i] == kFilled;
    return filled;
}

class SeedFillTest : public ::testing::Test {
protected:
    // The fill's bounds and its peak segment count are read back through calls of their own after
    // the fill returns. Resetting before and after a test keeps one test's figures out of the
    // next.
    void SetUp() override { ResetSelectionEngineState(); }
    void TearDown() override { ResetSelectionEngineState(); }
};

TEST_F(SeedFillTest, TheFillReachesExactlyTheFourConnectedArea)
{
    struct Case {
        const char* name;
        int width, height;
        double density;
        ShortPoint seed;
        ShortRect window;
    };
    const Case cases[] = {
        {"sparse", 60, 40, 0.45, ShortPoint(30, 20), ShortRect(0, 0, 60, 40)},
        {"near the threshold", 80, 60, 0.6, ShortPoint(40, 30), ShortRect(0, 0, 80, 60)},
        {"dense", 64, 64, 0.8, ShortPoint(1, 1), ShortRect(0, 0, 64, 64)},
        {"a window inside", 70, 50, 0.7, ShortPoint(35, 25), ShortRect(10, 5, 60, 44)},
        {"a one-row window", 70, 50, 0.9, ShortPoint(35, 25), ShortRect(0, 25, 70, 26)},
        {"a one-column window", 70, 50, 0.9, ShortPoint(35, 25), ShortRect(35, 0, 36, 50)},
        {"a seed on the window's corner", 50, 50, 0.65, ShortPoint(49, 49), ShortRect(0, 0, 50, 50)},
    };
    for (const Case& c : cases) {
        // Seven cases with five noise seeds give 35 masks. The number is streamed on a mismatch so
        // that the mask can be rebuilt.
        for (unsigned seed = 1; seed <= 5; ++seed) {
            MemoryMask mask = Noise(c.width, c.height, c.density, seed);
            // The seed pixel is forced inside. At density 0.45 the noise would often leave it
            // outside, both fills would then reach nothing, and the comparison would prove little.
            mask.At(c.seed.x, c.seed.y) = 0x01;
            // Worked out before the span fill, which overwrites the inside bytes this needs.
            const std::vector<bool> expected = FloodFill(mask, c.seed, c.window, 0x01);
            ASSERT_EQ(SeedFillSpans(ReadMemoryRow, WriteMemoryRow, &mask, c.seed, c.window, 0x01, kFilled), 0)
                << c.name;
            EXPECT_EQ(FilledBy(mask), expected) << c.name << " " << seed;
            EXPECT_GT(mask.writes, 0);

            // The tracked rectangle holds every filled pixel and stays in
            // the window.
            ShortRect bounds;
            // The rectangle is checked as a container only: it must cover the filled pixels and
            // stay in the window, but it may be larger than the tightest fit.
            GetSeedFillBounds(&bounds);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    if (expected[static_cast<size_t>(y) * c.width + x]) {
                        ASSERT_TRUE(x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom)
                            << c.name << " " << x << "," << y;
                    }
            EXPECT_GE(bounds.left, c.window.left) << c.name;
            EXPECT_GE(bounds.top, c.window.top) << c.name;
            EXPECT_LE(bounds.right, c.window.right) << c.name;
            EXPECT_LE(bounds.bottom, c.window.bottom) << c.name;
        }
    }
}

TEST_F(SeedFillTest, ANoiseMaskNeedingMoreThanAThousandSegmentsIsFilledWhole)
{
    // About 0.72 * 490000 = 352800 pixels are inside, with holes scattered among them, which
    // breaks the rows into many short spans waiting at the same time.
    MemoryMask mask = Noise(700, 700, 0.72, 7);
    const ShortPoint seed(350, 350);
    const ShortRect window(0, 0, 700, 700);
    mask.At(seed.x, seed.y) = 0x01;
    const std::vector<bool> expected = FloodFill(mask, seed, window, 0x01);
    ASSERT_EQ(SeedFillSpans(ReadMemoryRow, WriteMemoryRow, &mask, seed, window, 0x01, kFilled), 0);
    // Guards the test itself: without it, a change to the noise or its size could keep the count
    // small and the test would still pass without reaching the case it is named for.
    EXPECT_GT(GetSelectionEngineState().seedFillPeakSegments, 1000u);
    EXPECT_EQ(FilledBy(mask), expected);
}

TEST_F(SeedFillTest, SeedsThatCannotFillFillNothing)
{
    struct Case {
        const char* name;
        ShortPoint seed;
        ShortRect window;
        uint8_t seedValue;
        uint8_t setValue;
        int16_t status;
    };
    // The first three seeds lie just beyond a window edge: x 4 is left of 5, while x 20 and y 20
    // equal the exclusive right and bottom. These and the seed that is not inside count as success
    // with nothing to do; only the last row is an error, because 0x81 contains the inside bit.
    const Case cases[] = {
        {"left of the window", ShortPoint(4, 5), ShortRect(5, 0, 20, 20), 0x01, kFilled, 0},
        {"on the right edge", ShortPoint(20, 5), ShortRect(5, 0, 20, 20), 0x01, kFilled, 0},
        {"below the window", ShortPoint(6, 20), ShortRect(5, 0, 20, 20), 0x01, kFilled, 0},
        {"a seed not inside", ShortPoint(6, 6), ShortRect(0, 0, 20, 20), 0x40, kFilled, 0},
        {"a set value that is inside", ShortPoint(6, 6), ShortRect(0, 0, 20, 20), 0x01, 0x81, kStatusNotSupported},
    };
    for (const Case& c : cases) {
        // The mask is inside throughout, so a fill that started by mistake would change bytes. At
        // 24 by 24 it is larger than the windows, so the seeds at 20 still address real pixels.
        MemoryMask mask = Noise(24, 24, 1.0, 1);
        mask.At(c.seed.x, c.seed.y) = c.seedValue;
        const std::vector<uint8_t> before = mask.bytes;
        EXPECT_EQ(SeedFillSpans(ReadMemoryRow, WriteMemoryRow, &mask, c.seed, c.window, 0x01, c.setValue), c.status)
            << c.name;
        EXPECT_EQ(mask.bytes, before) << c.name;
        EXPECT_EQ(mask.writes, 0) << c.name;
        // Starts 8 wide so that a width of 0 afterwards shows that the call really wrote an empty
        // rectangle.
        ShortRect bounds(1, 1, 9, 9);
        GetSeedFillBounds(&bounds);
        EXPECT_EQ(bounds.right - bounds.left, 0) << c.name;
    }
}

TEST_F(SeedFillTest, AFailedRowReadOrWriteAnswersOutOfMemory)
{
    for (bool failRead : {true, false}) {
        // The conditional yields the chosen field itself, so one assignment arms either failure.
        // The other field stays at -1, which a counter starting at 0 does not meet. Failing at 3
        // lets three calls succeed first, so the fill is already under way.
        MemoryMask mask = Noise(30, 30, 1.0, 1);
        (failRead ? mask.failReadAt : mask.failWriteAt) = 3;
        EXPECT_EQ(SeedFillSpans(ReadMemoryRow, WriteMemoryRow, &mask, ShortPoint(15, 15), ShortRect(0, 0, 30, 30), 0x01,
                                kFilled),
                  kStatusOutOfMemory)
            << failRead;
    }
}

// ---- The work mask on the tiled memory ---------------------------------------------

class SelectionWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSelectionEngineState();
        ASSERT_TRUE(memory_.Started());
    }
    // The work is ended first because a test may leave one set up, then the pixels go before the
    // descriptor that names them. The engine memory is a member and so outlives all of this.
    void TearDown() override
    {
        EndSelectionWork();
        for (ImageDescriptorRecord* image : images_) {
            FreeImagePixels(&image->planes[0], 0, image->serial);
            FreeImageDescriptor(image);
        }
        ResetSelectionEngineState();
    }
    // Makes a picture filled with one value and notes it for TearDown, so tests must not free it
    // themselves.
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        EXPECT_NE(image, nullptr);
        images_.push_back(image);
        return image;
    }
    // The put call names no image: it acts on the one selected just before, so the two calls must
    // stay together. The rectangle is given as top, left, bottom, right. A failed assertion here
    // leaves only this helper, not the test.
    static void PutMask(const ImagePlaneDescriptor& plane, const std::vector<uint8_t>& mask)
    {
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        ASSERT_GE(TmmPutPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
    }
    // Counterpart of PutMask. It uses EXPECT because a fatal assertion cannot stand in a function
    // that returns a value.
    static std::vector<uint8_t> GetMask(const ImagePlaneDescriptor& plane)
    {
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_GE(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), 0);
        return mask;
    }

    // Declared before memory_, whose initializer asks it for the spill path; members are destroyed
    // in reverse, so the folder is still there when the engine memory shuts down.
    vl::test::TempFolder temp_{"vlwork."};
    ScopedEngineMemory memory_{temp_.Path("spill"), 64};
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(SelectionWorkTest, TheWorkDescribesAFilledMaskOfThePlanesSize)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 40, 30, 90);
    // Set-up rewrites the descriptor it is given: its type becomes 1 and its handle a new one.
    // Passing a copy leaves the picture's own plane as it was.
    ImagePlaneDescriptor copy = image->planes[0];
    // The left edge of -5 lies outside the plane and must come back clipped to 0; the other three
    // edges are already within 40 by 30.
    copy.selection = ShortRect(-5, 4, 35, 26);
    ASSERT_EQ(SetUpSelectionWork(&copy, 0x81, 7), 0);
    EXPECT_TRUE(IsSelectionWorkSetUp());
    EXPECT_EQ(copy.type, 1);
    EXPECT_NE(copy.tmmImage, image->planes[0].tmmImage);
    const ShortRect work = GetWorkRectangle();
    EXPECT_EQ((std::vector<int>{work.left, work.top, work.right, work.bottom}), (std::vector<int>{0, 4, 35, 26}));

    // A second set-up while one runs changes nothing.
    ImagePlaneDescriptor again = image->planes[0];
    EXPECT_EQ(SetUpSelectionWork(&again, 0x81, 200), 0);
    EXPECT_EQ(again.tmmImage, image->planes[0].tmmImage);

    // Rows come with a margin byte either side and go back when written.
    uint8_t* row = ReadSelectionWorkRow(29);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 40), std::vector<uint8_t>(40, 7));
    row[-1] = row[40] = 99; // the margins are the caller's
    row[3] = 200;
    EXPECT_EQ(WriteSelectionWorkRow(), 0);
    // Another row is read in between, so that the following read of row 29 has to bring the
    // written bytes back instead of finding them still at hand.
    ASSERT_NE(ReadSelectionWorkRow(0), nullptr);
    row = ReadSelectionWorkRow(29);
    EXPECT_EQ(row[3], 200);
    EXPECT_EQ(row[2], 7);
    // Valid rows run from 0 to 29 here; one past either end answers null.
    EXPECT_EQ(ReadSelectionWorkRow(30), nullptr);
    EXPECT_EQ(ReadSelectionWorkRow(-1), nullptr);

    uint8_t* flags = SelectionRowFlags();
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 32), std::vector<uint8_t>(32, 0));

    EndSelectionWork();
    EXPECT_FALSE(IsSelectionWorkSetUp());
    EXPECT_EQ(SelectionRowFlags(), nullptr);
    EXPECT_EQ(ReadSelectionWorkRow(0), nullptr);
    // Once the first work is ended, a set-up takes effect again: the row now shows the new fill
    // value 255 instead of the 7 and 200 left before.
    ImagePlaneDescriptor third = image->planes[0];
    EXPECT_EQ(SetUpSelectionWork(&third, 0, 255), 0);
    EXPECT_EQ(ReadSelectionWorkRow(0)[0], 255);
}

TEST_F(SelectionWorkTest, PixelViewsFollowTheChannelCode)
{
    struct Case {
        int depth, type;
        uint16_t code;
        std::vector<uint8_t> pixel; // mask byte first
    };
    // The number of channel bytes follows the bits set in the low half of the code: 0x81 and 0x82
    // give one, 0x87 three, 0x8F four and 0x00 none. The mask byte comes on top, so 0x87 makes a
    // pixel of four bytes.
    const Case cases[] = {
        {8, kImageTypeGrey, 0x81, {33, 90}},
        {8, kImageTypeGrey, 0x00, {33}},
        {24, kImageTypeRgb, 0x87, {33, 90, 90, 90}},
        {24, kImageTypeRgb, 0x82, {33, 90}},
        {32, kImageTypeFourChannel, 0x8F, {33, 90, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Image(c.depth, c.type, 9, 5, 90);
        ImagePlaneDescriptor& base = image->planes[0];
        // The mask holds 33 and the picture 90, so a swapped order of mask and channel bytes would
        // show.
        PutMask(base, std::vector<uint8_t>(45, 33));
        ImagePlaneDescriptor copy = base;
        copy.selection = ShortRect(0, 0, 9, 5);
        ASSERT_EQ(SetUpSelectionWork(&copy, c.code, 0), 0) << c.code;
        const int bytes = SelectionPixelBytes();
        ASSERT_EQ(bytes, static_cast<int>(c.pixel.size())) << c.code;
        const uint8_t* row = ReadSelectionPixelRow(4);
        ASSERT_NE(row, nullptr);
        // Looks at the last pixel of the last row, where a wrong pixel size shows most. For 0x87
        // that is bytes 32 to 35.
        EXPECT_EQ(std::vector<uint8_t>(row + 8 * bytes, row + 9 * bytes), c.pixel) << c.code;
        // Needed in each pass, because a set-up while one is running succeeds without changing
        // anything and the next case would see the old view.
        EndSelectionWork();
    }
}

TEST_F(SelectionWorkTest, CombiningFollowsTheModeInsideTheWorkRectangleOnly)
{
    const int w = 16, h = 16;
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, w, h, 0);
    ImagePlaneDescriptor& base = image->planes[0];
    // Every pair of mask and region values meets once: mask by column and
    // region by row, in steps of 17.
    std::vector<uint8_t> mask(w * h), region(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            mask[y * w + x] = static_cast<uint8_t>(x * 17);
            region[y * w + x] = static_cast<uint8_t>(y == 15 ? 254 : y * 17);
        }
    // Leaves two columns at either side and one row at top and bottom outside, where the selection
    // mask must keep its values.
    const ShortRect work(2, 1, 14, 15);
    struct Case {
        int mode;
        uint8_t (*combine)(uint8_t mask, uint8_t region);
    };
    // With mask 204 (column 12) and region 102 (row 6), new gives 102, add 204, subtract min(204,
    // 255 - 102) = 153, and intersect 102.
    const Case cases[] = {
        {kCombineNew, [](uint8_t, uint8_t r) { return r; }},
        {kCombineAdd, [](uint8_t m, uint8_t r) { return std::max(m, r); }},
        {kCombineSubtract, [](uint8_t m, uint8_t r) { return std::min<uint8_t>(m, 255 - r); }},
        {kCombineIntersect, [](uint8_t m, uint8_t r) { return std::min(m, r); }},
    };
    for (const Case& c : cases) {
        // Combining changes the picture's mask in place, so it is put back before the next mode.
        PutMask(base, mask);
        ImagePlaneDescriptor copy = base;
        copy.selection = work;
        ASSERT_EQ(SetUpSelectionWork(&copy, 0, 0), 0);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = ReadSelectionWorkRow(y);
            ASSERT_NE(row, nullptr);
            // Whole rows are written, also outside the work rectangle. If combining went beyond
            // the rectangle, these values would turn up in the mask.
            std::copy(region.begin() + y * w, region.begin() + (y + 1) * w, row);
            ASSERT_EQ(WriteSelectionWorkRow(), 0);
        }
        ASSERT_EQ(CombineWorkMask(c.mode), 0) << c.mode;
        const std::vector<uint8_t> got = GetMask(base);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t m = mask[y * w + x];
                // 254 in the work counts as 255.
                const uint8_t r = region[y * w + x] == 254 ? 255 : region[y * w + x];
                const bool inside = x >= work.left && x < work.right && y >= work.top && y < work.bottom;
                const uint8_t want = inside ? c.combine(m, r) : m;
                ASSERT_EQ(got[y * w + x], want) << "mode " << c.mode << " at " << x << "," << y;
                if (c.mode == kCombineAdd) {
                    ASSERT_GE(got[y * w + x], m);
                }
                // Holds whatever the formula: subtracting may not raise a mask value, just as
                // adding may not lower one.
                if (c.mode == kCombineSubtract) {
                    ASSERT_LE(got[y * w + x], m);
                }
            }
        EndSelectionWork();
    }
    EXPECT_EQ(CombineWorkMask(kCombineAdd), kStatusOutOfMemory); // no work
}

TEST_F(SelectionWorkTest, ASeedFillOverTheWorkRowsSelectsItsArea)
{
    // A ring of inside pixels around a hole, filled from the ring and added
    // to an empty selection.
    const int w = 20, h = 14;
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, w, h, 0);
    ImagePlaneDescriptor& base = image->planes[0];
    PutMask(base, std::vector<uint8_t>(w * h, 0));
    ImagePlaneDescriptor copy = base;
    copy.selection = ShortRect(0, 0, w, h);
    ASSERT_EQ(SetUpSelectionWork(&copy, 0, 0), 0);
    // The outer box covers x 3 to 14 and y 2 to 10, 108 pixels; the hole covers x 6 to 11 and y 5
    // to 7, 18 pixels. That leaves 90 to be selected.
    auto ring = [](int x, int y) {
        const bool outer = x >= 3 && x < 15 && y >= 2 && y < 11;
        const bool inner = x >= 6 && x < 12 && y >= 5 && y < 8;
        return outer && !inner;
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ReadSelectionWorkRow(y);
        // The lone pixel at (18, 12) is inside but touches no part of the ring. It must stay
        // unselected, which shows that connection decides and not the value alone.
        for (int x = 0; x < w; ++x)
            row[x] = ring(x, y) || (x == 18 && y == 12) ? 1 : 0;
        ASSERT_EQ(WriteSelectionWorkRow(), 0);
    }
    // These callbacks work on the running selection work, so no context is passed. The set value
    // 0xFE has bit 0x01 clear, as the fill requires.
    ASSERT_EQ(SeedFillSpans(SelectionWorkRowReader, SelectionWorkRowWriter, nullptr, ShortPoint(3, 2),
                            ShortRect(0, 0, w, h), 0x01, 0xFE),
              0);
    ShortRect bounds;
    GetSeedFillBounds(&bounds);
    // Limits the combination to the area the fill reported, so the bounds must be fetched before
    // this point.
    SetWorkRectangle(bounds);
    // What the fill did not reach is cleared from the region before combining.
    for (int y = 0; y < h; ++y) {
        // Only 0xFE survives this pass. The lone pixel still holds 1 and would otherwise take part
        // in the combination as a weak selection if the rectangle reached it.
        uint8_t* row = ReadSelectionWorkRow(y);
        for (int x = 0; x < w; ++x)
            row[x] = row[x] == 0xFE ? 0xFE : 0;
        ASSERT_EQ(WriteSelectionWorkRow(), 0);
    }
    ASSERT_EQ(CombineWorkMask(kCombineAdd), 0);
    const std::vector<uint8_t> got = GetMask(base);
    // The fill's 254 must arrive as 255, a full selection, while the hole and the lone pixel stay
    // at 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(got[y * w + x], ring(x, y) ? 255 : 0) << x << "," << y;
}

} // namespace
