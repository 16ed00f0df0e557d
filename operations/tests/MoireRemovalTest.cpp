// Moire removal on the real tiled memory and undo store: the threshold
// tables, flat areas, what the passes never touch, the tile walk, the whole
// result against a plain whole-image reference, cancel and a missing region
// buffer restoring the image, the journal record, and four-channel images.
#include "operations/filters/MoireRemoval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tests/TmmTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "platform/testsupport/PeakMemory.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

// The plain reference: the two averaging cycles and the passes over one
// whole w x h channel, written out without tiles.
std::vector<uint8_t> MoireReference(std::vector<uint8_t> d, int w, int h, int amount)
{
    // The amount caps the number of passes at 5 but goes on setting the limits uncapped: an amount
    // of 7 would give five passes, the first with a limit of 7. Zero or less returns the channel
    // as it came.
    const int n = std::min(amount, 5);
    if (n <= 0)
        return d;
    auto at = [w](std::vector<uint8_t>& v, int x, int y) -> uint8_t& { return v[static_cast<size_t>(y) * w + x]; };
    // The difference is cut to a signed byte before its size is taken, so it wraps: 255 and 0 are
    // 1 apart, not 255. The tables are indexed by the same wrapped byte, and the two must agree
    // for the comparisons to hold.
    auto near = [](int a, int b, int limit) { return std::abs(static_cast<int8_t>(static_cast<uint8_t>(a - b))) <= limit; };
    std::vector<uint8_t> o = d, flags(d.size(), 0);
    // These two cycles together are pass 1. The second averages the result of the first, since d
    // takes over o at the end of each cycle.
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::vector<uint8_t> avg = d;
        // Each average covers the pixel and its right, lower and lower-right neighbours, rounded
        // by the + 2. The border has no full set of neighbours and keeps its own value in avg.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                at(avg, x, y) = static_cast<uint8_t>(
                    (at(d, x, y) + at(d, x + 1, y) + at(d, x, y + 1) + at(d, x + 1, y + 1) + 2) / 4);
        // Pixels that fail the test below must keep the value from before the averaging, so o
        // starts from d and not from avg.
        o = d;
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const int p = at(avg, x, y);
                // The average is compared with its four neighbouring averages, not with the pixels
                // they came from, so a fine ripple that averages out counts as flat.
                if (near(p, at(avg, x + 1, y), amount) && near(p, at(avg, x - 1, y), amount) &&
                    near(p, at(avg, x, y + 1), amount) && near(p, at(avg, x, y - 1), amount)) {
                    at(o, x, y) = static_cast<uint8_t>(p);
                    // 0x40 is the bit that pass 2 asks for. Flags are only added, so a pixel
                    // accepted in the first cycle stays flagged even if the second turns it down.
                    at(flags, x, y) |= 0xC0;
                }
            }
        d = o;
    }
    for (int k = 2; k <= n; ++k) {
        // Pass k reads the copy in d and writes to o, so the result does not depend on the order
        // in which pixels are visited.
        d = o;
        // The limit tightens by one a pass. With amount 5 it runs 4, 3, 2, 1 for passes 2 to 5; as
        // k never exceeds the amount, it does not fall below 1.
        const int limit = amount - k + 1;
        const int bit = 0x80 >> (k - 1);
        // The neighbours of a pixel k in from the edge lie k - 1 in, which is as far out as the
        // pass before could set a flag.
        for (int y = k; y < h - k; ++y)
            for (int x = k; x < w - k; ++x) {
                // The pixel and its four neighbours must all have been accepted by the pass
                // before: bit is 0x40 for pass 2, 0x20 for pass 3 and so on.
                if (!(at(flags, x, y) & at(flags, x + 1, y) & at(flags, x - 1, y) & at(flags, x, y + 1) &
                      at(flags, x, y - 1) & bit))
                    continue;
                const int p = at(d, x, y), a = at(d, x + 1, y), b = at(d, x - 1, y), c = at(d, x, y + 1),
                          e = at(d, x, y - 1);
                if (near(p, a, limit) && near(p, b, limit) && near(p, c, limit) && near(p, e, limit)) {
                    // The centre is left out: the new value is the rounded mean of the four
                    // neighbours alone.
                    at(o, x, y) = static_cast<uint8_t>((a + b + c + e + 2) / 4);
                    // This sets the bit for pass k + 1 while the test above reads the bit for pass
                    // k, so changing the flags in place cannot affect the pass that is running.
                    at(flags, x, y) |= (0x80 >> k) | 0x80;
                }
            }
    }
    return o;
}

std::vector<ShortRect> g_moireTiles;
// The tile count after which MoireRecordTile cancels. It is never -1 when compared, so that value
// means no cancel.
int g_moireCancelAfter = -1;

void MoireRecordTile(const ShortRect& tile)
{
    g_moireTiles.push_back(tile);
    // Equality lets the key be posted once, at exactly that tile, even if more tiles follow.
    if (static_cast<int>(g_moireTiles.size()) == g_moireCancelAfter) {
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
        // Moves the clock on by the polling interval, so that the next look for Escape is due at
        // once. It relies on the manual clock that the cancel test switches on.
        vl::platform::AdvanceClock(kProgressEscapePollMs);
    }
}

class MoireRemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        g_moireTiles.clear();
        g_moireCancelAfter = -1;
        SetMoireTileObserver(MoireRecordTile);
    }
    void TearDown() override
    {
        SetMoireTileObserver(nullptr);
        // The images live in the tiled memory, so they are freed before memory_ goes.
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        memory_.reset();
        ResetProgress();
    }
    // Seeded noise of a small amplitude around mid-grey, so the limits matter.
    ImageDescriptorRecord* NoiseImage(int depth, int width, int height, unsigned seed)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, depth == 24 ? 3 : (depth == 32 ? 4 : 1), width, height, 0);
        images_.push_back(image);
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * (depth / 8));
        // Values run from 120 to 133. Neighbours can differ by up to 13, well over the largest
        // limit of 5, so some pixels pass and others fail. The generator's sequence is fixed by
        // the standard, so a seed gives the same picture everywhere.
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(120 + random() % 14);
        WritePlanePixels(image->planes[0], bytes);
        return image;
    }
    static std::vector<uint8_t> Channel(const std::vector<uint8_t>& pixels, int bytes, int c)
    {
        std::vector<uint8_t> out;
        // Steps through interleaved pixels: with 3 bytes and channel 1 it takes bytes 1, 4, 7 and
        // so on.
        for (size_t i = static_cast<size_t>(c); i < pixels.size(); i += static_cast<size_t>(bytes))
            out.push_back(pixels[i]);
        return out;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(MoireRemovalTest, TablesHoldOneLimitAPassForBothSignsOfTheDifference)
{
    // Five tables of 256 entries in a row, one a pass, indexed by the difference of two pixels as
    // an unsigned byte.
    uint8_t tables[5 * 256];
    BuildMoireTables(5, 5, tables);
    for (int k = 1; k <= 5; ++k) {
        const uint8_t* t = tables + (k - 1) * 256;
        const int limit = 5 - k + 1;
        SCOPED_TRACE(k);
        EXPECT_EQ(t[limit], 1);
        // A negative difference wraps to the top of the table. In pass 1 the limit is 5, so
        // entries 5 and 251 are 1 while 6 and 250 are 0.
        EXPECT_EQ(t[256 - limit], 1); // -limit
        EXPECT_EQ(t[limit + 1], 0);
        EXPECT_EQ(t[256 - limit - 1], 0);
        EXPECT_EQ(t[0], 1);
        EXPECT_EQ(t[128], 0); // -128
        EXPECT_EQ(t[127], 0);
    }
}

TEST_F(MoireRemovalTest, AFlatTileKeepsItsValuesAndIsFlaggedByEveryPass)
{
    const int w = 20, h = 20;
    // The output starts at 0, so finding 77 at the border too proves that the passes fill the
    // whole tile and not just the pixels they smooth.
    std::vector<uint8_t> d(w * h, 77), o(w * h), f(w * h, 0);
    uint8_t tables[5 * 256];
    BuildMoireTables(5, 5, tables);
    MoireSmoothPasses(d.data(), o.data(), f.data(), w, h, 5, tables);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(o[y * w + x], 77);
            // Pass 5 works no closer to the edge than 5 pixels, so only from there inward can
            // every bit be set: 0xC0 from the cycles, then 0x20, 0x10, 0x08 and 0x04 from passes 2
            // to 5.
            if (x >= 5 && x < w - 5 && y >= 5 && y < h - 5) {
                EXPECT_EQ(f[y * w + x], 0xFC) << x << "," << y; // 0x80 and every pass bit 0x40..0x04
            }
        }
}

// Pass k changes nothing within k pixels of the padded tile's border: a
// pixel d in from the border comes out the same after d passes as after 5.
TEST_F(MoireRemovalTest, PassKLeavesTheOuterKRowsAndColumnsOfTheTile)
{
    const int w = 30, h = 24;
    std::mt19937 random(21);
    std::vector<uint8_t> noise(w * h);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(120 + random() % 8);
    uint8_t tables[5 * 256];
    // The amount stays 5 whatever the number of passes, so a shorter run uses the same limits as
    // the start of the full one and differs only by the passes left out.
    auto run = [&](int passes) {
        std::vector<uint8_t> d = noise, o(w * h), f(w * h, 0);
        BuildMoireTables(5, passes, tables);
        MoireSmoothPasses(d.data(), o.data(), f.data(), w, h, passes, tables);
        return o;
    };
    const std::vector<uint8_t> all = run(5);
    // Guards the comparisons below: they would hold for nothing if the passes left this noise
    // alone.
    EXPECT_NE(all, noise);
    for (int passes = 1; passes <= 4; ++passes) {
        const std::vector<uint8_t> fewer = run(passes);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The distance to the nearest edge, 0 for the outermost row or column, which even
                // the averaging cycles leave alone.
                const int inset = std::min({x, y, w - 1 - x, h - 1 - y});
                if (inset == 0) {
                    EXPECT_EQ(all[y * w + x], noise[y * w + x]);
                }
                // The passes left out of the shorter run start at passes + 1, and each reaches
                // only pixels at least its own number in from the edge, so up to this inset both
                // runs must agree.
                if (inset <= passes) {
                    EXPECT_EQ(all[y * w + x], fewer[y * w + x]) << passes << ": " << x << "," << y;
                }
            }
    }
}

TEST_F(MoireRemovalTest, TheWholeResultEqualsAPlainReferenceWithoutSeams)
{
    // 5 runs every pass, 1 stops after the averaging cycles, and 3 lies between. The seed changes
    // with the amount, so each gets its own noise.
    for (int amount : {5, 1, 3}) {
        SCOPED_TRACE(amount);
        ImageDescriptorRecord* image = NoiseImage(24, 300, 200, 7u + amount);
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        const ShortRect whole(0, 0, 300, 200);
        ASSERT_EQ(RemoveMoire(image, amount, &whole), 0);
        const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
        for (int c = 0; c < 3; ++c) {
            const std::vector<uint8_t> expected = MoireReference(Channel(before, 3, c), 300, 200, amount);
            const std::vector<uint8_t> got = Channel(after, 3, c);
            // The reference knows no tiles, so a tile read with too little margin would show as a
            // difference along the tile edges, such as at x 96 or y 96.
            ASSERT_EQ(got, expected) << "channel " << c;
            // The image's outermost rows and columns never change.
            const std::vector<uint8_t> original = Channel(before, 3, c);
            for (int x = 0; x < 300; ++x) {
                EXPECT_EQ(got[x], original[x]);
                EXPECT_EQ(got[199 * 300 + x], original[199 * 300 + x]);
            }
            for (int y = 0; y < 200; ++y) {
                EXPECT_EQ(got[y * 300], original[y * 300]);
                EXPECT_EQ(got[y * 300 + 299], original[y * 300 + 299]);
            }
        }
        // Without this the loop above would also pass for a removal that did nothing but whose
        // reference did nothing either.
        EXPECT_NE(after, before);
    }
}

TEST_F(MoireRemovalTest, ARectangleIsWalkedInTilesOfAtMost96)
{
    ImageDescriptorRecord* image = NoiseImage(8, 260, 150, 3);
    const ShortRect rect(20, 10, 220, 110);
    ASSERT_EQ(RemoveMoire(image, 5, &rect), 0);
    // The walk starts at the rectangle's own corner, not at the image's, and goes row by row. 200
    // by 100 pixels leave a last column 8 wide (212 to 220) and a last row 4 high (106 to 110).
    const std::vector<ShortRect> expected = {{20, 10, 116, 106},  {116, 10, 212, 106},  {212, 10, 220, 106},
                                             {20, 106, 116, 110}, {116, 106, 212, 110}, {212, 106, 220, 110}};
    ASSERT_EQ(g_moireTiles.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_moireTiles[i].left, expected[i].left) << i;
        EXPECT_EQ(g_moireTiles[i].top, expected[i].top) << i;
        EXPECT_EQ(g_moireTiles[i].right, expected[i].right) << i;
        EXPECT_EQ(g_moireTiles[i].bottom, expected[i].bottom) << i;
    }
}

TEST_F(MoireRemovalTest, TheJournalHoldsTheAmountAndRectangleAndAmountZeroChangesNothing)
{
    ImageDescriptorRecord* image = NoiseImage(24, 120, 80, 11);
    JournalOperationRecord journal;
    journal.AttachImage(image);
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    const ShortRect rect(0, 0, 60, 40); // half of each side: 12288 in journal units
    // Amount 0 leaves the pixels alone but still counts as an operation, so the journal gets an
    // item for it.
    ASSERT_EQ(RemoveMoire(image, 0, &rect), 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    ASSERT_EQ(journal.GetCount(), 1);
    const JournalItemInfo item = journal.GetItem(0);
    EXPECT_EQ(item.category, kJournalCleanup);
    EXPECT_EQ(item.operation, 3);
    EXPECT_EQ(item.target, 135);
    ASSERT_EQ(item.size, 10);
    const std::vector<uint8_t> payload(item.payload, item.payload + item.size);
    // Five 16-bit values, low byte first: the amount, then the rectangle. 12288 is 0x3000, stored
    // as 0x00, 0x30; the left and top edges are 0.
    EXPECT_EQ(payload, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x00, 0x30, 0x00, 0x30}));
    ASSERT_EQ(RemoveMoire(image, 5, &rect), 0);
    ASSERT_EQ(journal.GetCount(), 2);
    EXPECT_EQ(journal.GetItem(1).payload[0], 5);
    // The journal ends with this test body while the image lives until TearDown, so the image must
    // let go of it first.
    image->journal = nullptr;
}

TEST_F(MoireRemovalTest, CancelOrNoRegionBufferRestoresTheImageAndRecordsNothing)
{
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "no region buffer");
        ImageDescriptorRecord* image = NoiseImage(24, 300, 200, 5);
        JournalOperationRecord journal;
        journal.AttachImage(image);
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        // For the second case the test takes every region buffer itself, so that the removal finds
        // none free.
        std::vector<TmmRegionBuffer*> taken;
        g_moireTiles.clear();
        if (cancel) {
            vl::platform::UseManualClock(100000);
            // Escape comes while the second tile is being handled, with part of the picture
            // already smoothed, so there is something to restore.
            g_moireCancelAfter = 2;
        }
        else
            for (int i = 0; i < kMaxRegionBuffers; ++i)
                taken.push_back(OpenTmmRegionBuffer(image->planes[0].tmmImage, 64, kRegionStoredLayout));
        UpdateProgress(kProgressBegin, 0);
        const ShortRect whole(0, 0, 300, 200);
        EXPECT_EQ(RemoveMoire(image, 5, &whole), -1);
        UpdateProgress(kProgressEnd, 0);
        for (TmmRegionBuffer* buffer : taken)
            CloseTmmRegionBuffer(buffer);
        g_moireCancelAfter = -1;
        vl::platform::UseRealClock();
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(journal.GetCount(), 0);
        if (cancel) {
            // 300 by 200 pixels would make 12 tiles; stopping at 2 shows that the key was noticed
            // before a third began.
            EXPECT_EQ(g_moireTiles.size(), 2u);
        }
        // The half-smoothed version is gone: Redo cannot bring it back.
        EXPECT_FALSE(CanRedo(image));
        ShortRect area;
        EXPECT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), -1);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        image->journal = nullptr;
    }
}

struct SpillBox {
    int16_t code;
    int32_t needed, available;
};
std::vector<SpillBox> g_spillBoxes;
// The first argument is kept as the room needed and the second as the room available, which the
// test compares.
int RecordSpillBox(int16_t code, int16_t, int32_t first, int32_t second)
{
    g_spillBoxes.push_back({code, first, second});
    return 0; // OK, should a question come
}

// Spill room too short for an undo version: the shortage is told (-7049)
// and the removal does not start, so nothing can be left half-smoothed
// without a version to go back to.
TEST(MoireRemovalNoUndoRoomTest, ShortSpillRoomIsToldAndLeavesThePictureAlone)
{
    vl::test::TempFolder folder;
    std::filesystem::create_directories(folder.Path("spill/"));
    // The memory is set up by hand here because the test has to change the free spill room while
    // the engine runs, through files.freeKB.
    TestSpillFiles files({folder.Path("spill")});
    TiledMemorySettings settings;
    settings.maxMemoryKB = 512 * kTmmPageKB;
    settings.spillFileKB[0] = 2 * kTmmPageKB;
    settings.spillFiles = &files;
    ASSERT_GE(StartTiledMemory(settings), 0);
    ASSERT_GE(PrepareRegionWorkArea(), 0);
    InitImageRegistry();
    SetReportErrorWithArgsHandler(RecordSpillBox);
    g_spillBoxes.clear();
    g_moireTiles.clear();
    SetMoireTileObserver(MoireRecordTile);

    ImageDescriptorRecord* image = MakeFilledImage(24, 3, 600, 400, 0);
    ASSERT_NE(image, nullptr);
    std::mt19937 random(5);
    std::vector<uint8_t> before(600u * 400u * 3u);
    for (uint8_t& b : before)
        b = static_cast<uint8_t>(120 + random() % 14);
    WritePlanePixels(image->planes[0], before);
    // Filling the image may have marked it, so the mark is cleared; the later check then speaks
    // for the removal alone.
    image->changed = 0;
    files.freeKB = 10 * kTmmPageKB; // room for work buffers, not for a version
    {
        // The journal goes before the picture it is attached to.
        JournalOperationRecord journal;
        journal.AttachImage(image);
        const ShortRect whole(0, 0, 600, 400);
        EXPECT_EQ(RemoveMoire(image, 5, &whole), -1);
        // Exactly one message: the shortage is told once, not again on the way out.
        ASSERT_EQ(g_spillBoxes.size(), 1u);
        EXPECT_EQ(g_spillBoxes[0].code, -7049);
        EXPECT_GT(g_spillBoxes[0].needed, g_spillBoxes[0].available);
        // The observer was never called, so the removal gave up before its first tile and had
        // nothing to restore.
        EXPECT_TRUE(g_moireTiles.empty());
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(journal.GetCount(), 0);
    }
    // Taken down in the reverse of the order it was built, the image first while its memory still
    // runs. The spill files object is local to this test, so the engine's pointer to it is dropped
    // last, before it goes out of scope.
    SetMoireTileObserver(nullptr);
    SetReportErrorWithArgsHandler(nullptr);
    FreeImage(image);
    FreeImageRegistry();
    ReleaseRegionWorkArea();
    StopTiledMemory();
    TmmSetSpillFiles(nullptr);
}

// An oval selection: the smoothing goes back through the selection mask, so
// pixels outside it keep their values, selected ones take the smoothed value
// and a partly selected ring is weighed between the two, as every masked
// write weighs (mask m weighs m + 1 of 256). The mask itself stays.
TEST_F(MoireRemovalTest, OnlyTheSelectedPixelsChangeAndPartlySelectedOnesPartly)
{
    const int w = 120, h = 90;
    ImageDescriptorRecord* image = NoiseImage(24, w, h, 21);
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Up to 100 * 100 the mask is 255, which reaches 33 pixels to the side and 25 up or
            // down; the ring at 128 goes on to 40 and 30.
            const int dx = x - 60, dy = y - 45, r2 = dx * dx * 9 + dy * dy * 16; // an oval 40 x 30 in radius
            mask[static_cast<size_t>(y) * w + x] = r2 <= 100 * 100 ? 255 : (r2 <= 120 * 120 ? 128 : 0);
        }
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, h, w), kTmmOk);
    // The rectangle is wider than the oval on every side, so it also holds unselected pixels, and
    // those must come back unchanged.
    image->planes[0].selection = ShortRect(10, 5, 110, 85);

    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
    const ShortRect rect = image->planes[0].selection;
    ASSERT_EQ(RemoveMoire(image, 5, &rect), 0);
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);

    // What the whole rectangle would be without a mask: the reference of the
    // rectangle read with its margins from the image.
    int outside = 0, selected = 0, partly = 0;
    for (int c = 0; c < 3; ++c) {
        const std::vector<uint8_t> original = Channel(before, 3, c);
        const std::vector<uint8_t> smoothed = MoireReference(original, w, h, 5);
        const std::vector<uint8_t> got = Channel(after, 3, c);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const bool inRect = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                const int m = inRect ? mask[i] : 0;
                // Mask 255 weighs 256, which takes the smoothed value whole, and 0 weighs nothing
                // instead of 1. At 128 the weight is 129: 120 smoothed to 126 gives (120 * 127 +
                // 126 * 129) / 256 = 123.
                const int weight = m == 0 ? 0 : m + 1;
                const int expected = (original[i] * (256 - weight) + smoothed[i] * weight) / 256;
                ASSERT_EQ(got[i], expected) << "channel " << c << " at " << x << ", " << y << " mask " << m;
                if (m == 0)
                    ++outside;
                else if (smoothed[i] != original[i])
                    ++(m == 255 ? selected : partly);
            }
    }
    // The fixture does what it is for: smoothing inside, in the ring and
    // (without the mask) outside.
    EXPECT_GT(selected, 1000);
    // Selected and partly selected pixels are counted only where smoothing changes the value, over
    // all three channels together.
    EXPECT_GT(partly, 50);
    EXPECT_GT(outside, 1000);
    std::vector<uint8_t> maskAfter(mask.size());
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmGetPlaneRect(maskAfter.data(), 0, 0, h, w), kTmmOk);
    EXPECT_EQ(maskAfter, mask);
}

// Four-channel images: each channel is read and written as itself, so K is
// smoothed from K (through the selection mask) and the mask is left alone.
TEST_F(MoireRemovalTest, FourChannelImagesSmoothTheirFourthChannelFromItself)
{
    const int w = 40, h = 30;
    ImageDescriptorRecord* image = MakeFilledImage(32, 4, w, h, 0);
    images_.push_back(image);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<uint8_t>((x + y) % 2 ? 102 : 100);
    // The first three channels are 0 and the fourth is a checker of 100 and 102, so a value that
    // leaked from one channel to another would show at once.
    WritePlanePixels(image->planes[0], pixels);
    const int16_t mask = MaskPlaneHandle(&image->planes[0]);
    ASSERT_GE(TmmSelectImage(mask), 0);
    ASSERT_EQ(TmmFillPlaneRectForDepth(200, 0, 0, h, w), kTmmOk);

    const ShortRect whole(0, 0, w, h);
    ASSERT_EQ(RemoveMoire(image, 5, &whole), 0);
    const std::vector<uint8_t> after = ReadPlanePixels(image->planes[0]);
    const std::vector<uint8_t> k = Channel(after, 4, 3);
    // Every pixel is selected at 200, weighing 201 of 256 toward the result.
    const std::vector<uint8_t> original = Channel(pixels, 4, 3);
    const std::vector<uint8_t> smoothed = MoireReference(original, w, h, 5);
    std::vector<uint8_t> weighed(smoothed.size());
    // 55 is what 201 leaves of 256. Inside the checker 100 becomes (5500 + 20301) / 256 = 100 and
    // 102 becomes (5610 + 20301) / 256 = 101.
    for (size_t i = 0; i < smoothed.size(); ++i)
        weighed[i] = static_cast<uint8_t>((original[i] * 55 + smoothed[i] * 201) / 256);
    EXPECT_EQ(k, weighed);
    // Each block of two by two holds two of either value: (100 + 102 + 102 + 100 + 2) / 4 = 101.
    EXPECT_EQ(smoothed[10 * w + 10], 101); // the checker comes back flat
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Channel(after, 4, c), std::vector<uint8_t>(static_cast<size_t>(w) * h, 0));
    std::vector<uint8_t> maskBytes(static_cast<size_t>(w) * h);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmGetPlaneRect(maskBytes.data(), 0, 0, h, w), kTmmOk);
    EXPECT_EQ(maskBytes, std::vector<uint8_t>(static_cast<size_t>(w) * h, 200));
}

} // namespace

namespace {

// The value depends on the position alone, so the test can work out the source of any window again
// without keeping the image. Toward the bottom right the sum passes 255 and wraps: at 3999, 2999
// in channel 2 it is 272, stored as 16.
uint8_t MoireLargeSample(int x, int y, int c)
{
    // A fine halftone-like ripple on a slow ramp, with flat and busy parts.
    return static_cast<uint8_t>(60 + x / 40 + y / 30 + c * 7 + (((x ^ y) & 1) ? 3 : 0) + ((x * 7 + y * 3) % 11 == 0 ? 40 : 0));
}

// Amount 5 on an RGB image larger than 16 MB of tiled memory: pages are
// spilled, the process never holds the image, and the result matches the
// plain reference where it is checked.
TEST(MoireRemovalLargeTest, AnImageLargerThanTheBudgetIsSmoothedWithoutHoldingIt)
{
    // The image is written in strips of 50 rows, which divide 3000 evenly, so that the test itself
    // holds just 600000 bytes of it at a time.
    constexpr int W = 4000, H = 3000, band = 50;
    vl::test::TempFolder folder;
    // 16 * 1024 / 48 is 341: the 16 MB counted in units of 48 KB. The image takes about 35156 KB,
    // more than twice that.
    ScopedEngineMemory memory(folder.Path("spill/"), 16 * 1024 / 48);
    ASSERT_TRUE(memory.Started());
    ImageDescriptorRecord* image = MakeFilledImage(24, 3, W, H, 0);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> rows(static_cast<size_t>(W) * band * 3);
    for (int top = 0; top < H; top += band) {
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c)
                    rows[(static_cast<size_t>(y) * W + x) * 3 + c] = MoireLargeSample(x, top + y, c);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmPutPixelRect(rows.data(), top, 0, band, W, 0x07), kTmmOk);
    }
    // Started after the image is filled, so that the growth measured belongs to the removal and
    // not to the set-up.
    const vl::test::PeakGrowth growth;
    const ShortRect whole(0, 0, W, H);
    ASSERT_EQ(RemoveMoire(image, 5, &whole), 0);
    const long grown = growth.GrownKB();
    const long imageKB = static_cast<long>(W) * H * 3 / 1024;
    if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
        EXPECT_LT(grown, imageKB) << "the peak grew by " << grown << " KB";
    }
    const TmmStatusBlock* block = TmmGetStatusBlock();
    int spilled = 0;
    for (uint16_t used : block->spillSlotsUsed)
        spilled += used;
    // Proves that the budget was really exceeded; with no page spilled, the memory check above
    // would say nothing.
    EXPECT_GT(spilled, 0);

    // Windows at a corner and in the middle, against the reference on the
    // window; 12 pixels in from a cut edge the reference is exact.
    struct Window {
        int left, top;
    } windows[] = {{0, 0}, {1990, 1490}, {W - 120, H - 120}};
    // Wider than a tile of 96, so each window has at least one tile edge running through it in
    // both directions.
    const int side = 120;
    for (const Window& w : windows) {
        std::vector<uint8_t> got(static_cast<size_t>(side) * side * 3);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmGetPixelRect(got.data(), w.top, w.left, side, side, 0x07), kTmmOk);
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> source(static_cast<size_t>(side) * side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    source[static_cast<size_t>(y) * side + x] = MoireLargeSample(w.left + x, w.top + y, c);
            const std::vector<uint8_t> expected = MoireReference(source, side, side, 5);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    // An edge is cut where the window ends but the image goes on: there the
                    // reference sees a border that the removal does not. Each averaging cycle
                    // reaches at most 2 pixels and each of the four later passes 1, 8 in all, so
                    // 12 is enough. Edges of the image itself are compared in full.
                    const bool cutX = (x < 12 && w.left > 0) || (x >= side - 12 && w.left + side < W);
                    const bool cutY = (y < 12 && w.top > 0) || (y >= side - 12 && w.top + side < H);
                    if (cutX || cutY)
                        continue;
                    ASSERT_EQ(got[(static_cast<size_t>(y) * side + x) * 3 + c], expected[static_cast<size_t>(y) * side + x])
                        << w.left + x << "," << w.top + y << " channel " << c;
                }
        }
    }
    FreeImage(image);
}

} // namespace
