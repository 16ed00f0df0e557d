// An image's selection state: the outline block and its cells, activation
// and the ants timer's users, the zoom the outline is built for, the floating
// layer queries and the process-wide values kept in one object.
#include "model/SelectionOutline.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionEngineState.h"
#include "model/TextObjectLayer.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"

namespace {

// Kept at file level because the window procedure is a plain function and has no test object to
// reach.
int g_antsTicks = 0;

// Counts only the ants timer's messages; every message, counted or not, still goes on to the
// default handling.
LRESULT CountAntsTicks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == kMarchingAntsTimer)
        ++g_antsTicks;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Each test starts and ends with a reset engine state, because the users count, block size, locked
// block and zooms are process-wide and would otherwise carry over from test to test.
class SelectionStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSelectionEngineState(); }
    void TearDown() override
    {
        // The outline is freed before the reset, while the engine state still records whether this
        // block is the locked one.
        FreeSelectionOutline(&image_);
        ResetSelectionEngineState();
    }

    ImageDescriptorRecord image_;
};

TEST_F(SelectionStateTest, ASelectionNeedsAnActiveFlagAndABlock)
{
    struct Case {
        int active;
        bool block;
        bool has;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, false, false}, Case{0, true, false}, Case{1, true, true}}) {
        ImageDescriptorRecord image;
        // The flag is set before allocating, since allocation resets the new block when the
        // selection is active, and set once more afterwards so that the queries see exactly the
        // case's value.
        image.outlineShown = c.active;
        if (c.block) {
            ASSERT_NE(AllocateSelectionOutline(&image), nullptr);
        }
        image.outlineShown = c.active;
        EXPECT_EQ(HasSelectionOutline(&image), c.has) << c.active << c.block;
        // These starting values show whether the query wrote anything: a refused query must leave
        // 1 and 4 in place.
        ShortRect bounds(1, 2, 3, 4);
        image.planes[0].selection = ShortRect(5, 6, 7, 8);
        // The bounds are the plane's selection moved by its origin: left 5 + 10 = 15, bottom 8 +
        // 20 = 28.
        image.planes[0].origin = ShortPoint(10, 20);
        image.currentPlane = 1;
        EXPECT_EQ(GetSelectionBounds(&image, &bounds), c.has);
        EXPECT_EQ(bounds.left, c.has ? 15 : 1);
        EXPECT_EQ(bounds.bottom, c.has ? 28 : 4);
        // Queries of the block answer 0 without one, and with an inactive
        // selection the rectangular word is not read.
        EXPECT_EQ(IsSelectionRectangular(&image), 0);
        // Unlike the other queries, this one depends on the block alone and answers 1 even for an
        // inactive selection.
        EXPECT_EQ(ShowSelectionOutline(&image, 0), c.block ? 1 : 0);
        FreeSelectionOutline(&image);
        EXPECT_EQ(image.outline, nullptr);
    }
    EXPECT_FALSE(HasSelectionOutline(nullptr));
}

TEST_F(SelectionStateTest, BlockSizesFollowTheWorkingMemoryLimit)
{
    struct Case {
        uint32_t limitKB;
        uint32_t bytes;
    };
    // The pairs sit on either side of each step: up to 1024 KB gives 64 KB blocks, up to 2048 KB
    // gives 128 KB, and anything above gives 256 KB.
    for (const Case& c : {Case{0, 65536}, Case{1024, 65536}, Case{1025, 131072}, Case{2048, 131072},
                          Case{2049, 262144}, Case{75000, 262144}})
        EXPECT_EQ(SelectionOutlineBytesForLimit(c.limitKB), c.bytes) << c.limitKB;

    // The first block fixes the size from the tiled memory's limit; later
    // blocks keep it.
    vl::test::TempFolder temp("vlsel.");
    for (const Case& c : {Case{21 * kTmmPageKB, 65536}, Case{42 * kTmmPageKB, 131072}, Case{64 * kTmmPageKB, 262144}}) {
        // Without this reset the size fixed in the first round would be kept, and the second round
        // would still get 65536 bytes.
        ResetSelectionEngineState();
        // The case holds kilobytes while the constructor takes pages, so the limit is divided back
        // into 21, 42 or 64 pages.
        ScopedEngineMemory memory(temp.Path("spill"), c.limitKB / kTmmPageKB);
        ASSERT_TRUE(memory.Started());
        ImageDescriptorRecord image;
        ASSERT_NE(AllocateSelectionOutline(&image), nullptr);
        EXPECT_EQ(GlobalSize(image.outline), c.bytes) << c.limitKB;
        EXPECT_EQ(GetSelectionOutlineBytes(), c.bytes);
        FreeSelectionOutline(&image);
    }
}

TEST_F(SelectionStateTest, ANewBlockIsVisibleAndResetOnlyWhenTheSelectionIsActive)
{
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    const HGLOBAL first = image_.outline;
    EXPECT_EQ(AllocateSelectionOutline(&image_), first); // the block there is kept
    // Allocating for an inactive selection must not take a user of the ants timer.
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    SelectionOutlineBlock block = LockSelectionOutline(&image_);
    EXPECT_EQ(block.Visible(), 1);
    EXPECT_EQ(block.Bytes()[12], 1); // the word at byte 12, little-endian
    UnlockSelectionOutline();
    // The block has to go first; with one still there, the next allocation would return it
    // unchanged and never reach the reset.
    FreeSelectionOutline(&image_);

    image_.outlineShown = 1;
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    EXPECT_EQ(GetMarchingAntsUsers(), 1); // the reset activated it
}

TEST_F(SelectionStateTest, TwoActivationsAndOneDeactivationKeepTheTimerRunning)
{
    vl::platform::test::UiDriver ui;
    HWND owner = vl::test::MakeOwnerWindow("Owner", 0, 0, 200, 100, CountAntsTicks);
    // The ants timer runs on the owner window, so the window must be known before the first
    // activation for its procedure to see the ticks.
    SetEngineOwnerWindow(owner);
    ui.PumpUntilIdle();
    g_antsTicks = 0;
    // Returns only the ticks that arrive during this advance. The clock is the driver's own, so no
    // real time passes, and the pump is needed to deliver the timer messages.
    auto ticksAfter = [&](uint64_t ms) {
        const int before = g_antsTicks;
        ui.AdvanceClock(ms);
        ui.PumpUntilIdle();
        return g_antsTicks - before;
    };

    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    // Two activations count two users but share one timer, so one period brings one tick, not two.
    ActivateSelectionOutline(&image_);
    ActivateSelectionOutline(&image_);
    EXPECT_TRUE(HasSelectionOutline(&image_));
    EXPECT_EQ(GetMarchingAntsUsers(), 2);
    EXPECT_EQ(ticksAfter(kMarchingAntsPeriodMs), 1);

    EXPECT_EQ(DeactivateSelectionOutline(&image_), &image_);
    // The selection is inactive after the first deactivation although one user remains. The flag
    // belongs to the image, while the count belongs to the timer.
    EXPECT_FALSE(HasSelectionOutline(&image_));
    EXPECT_EQ(GetMarchingAntsUsers(), 1);
    EXPECT_EQ(ticksAfter(2 * kMarchingAntsPeriodMs), 2);

    // A redraw gives its user back while it draws and takes it again.
    StopMarchingAntsTimer();
    // Stopping takes the count from 1 to 0 and starting brings it back to 1, so the ticks go on at
    // the same rate.
    StartMarchingAntsTimer();
    EXPECT_EQ(ticksAfter(kMarchingAntsPeriodMs), 1);

    // The last user kills the timer.
    DeactivateSelectionOutline(&image_);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    EXPECT_EQ(ticksAfter(4 * kMarchingAntsPeriodMs), 0);

    // Resets and rectangular markings each take a user too.
    ResetSelectionOutline(&image_);
    MarkSelectionRectangular(&image_);
    EXPECT_EQ(GetMarchingAntsUsers(), 2);
    EXPECT_EQ(ticksAfter(kMarchingAntsPeriodMs), 1);
    // Two users were taken on the same image, so two deactivations are needed before the timer
    // falls silent.
    DeactivateSelectionOutline(&image_);
    DeactivateSelectionOutline(&image_);
    EXPECT_EQ(ticksAfter(4 * kMarchingAntsPeriodMs), 0);

    // The engine must forget the window before it is destroyed, or it would be left holding a dead
    // handle.
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(owner);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(SelectionStateTest, ResetAndRectangularMarkingSetTheBlockWords)
{
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    {
        // The block object is only a view of locked memory. The braces end its life along with the
        // lock, so it cannot be used by mistake after the unlock.
        SelectionOutlineBlock block = LockSelectionOutline(&image_);
        ASSERT_TRUE(block.LayOut(10, 4));
        EXPECT_NE(block.AddCell(0, kOutlineEdgeTop, 1, 5), 0);
        // Each word gets the opposite of what the reset must leave: built, snapped and failed are
        // 1, and visible is 0.
        block.SetBuilt(1);
        block.SetEdgeSnapped(1);
        block.SetBuildFailed(1);
        block.SetVisible(0);
        UnlockSelectionOutline();
    }
    EXPECT_EQ(ResetSelectionOutline(&image_), 1);
    EXPECT_EQ(image_.outlineShown, 1);
    {
        SelectionOutlineBlock block = LockSelectionOutline(&image_);
        EXPECT_EQ(block.Rectangular(), 0);
        EXPECT_EQ(block.Built(), 0);
        EXPECT_EQ(block.EdgeSnapped(), 0);
        EXPECT_EQ(block.BuildFailed(), 0);
        EXPECT_EQ(block.Visible(), 1);
        EXPECT_EQ(block.CellsUsed(), 1); // the cells wait for the next build
        UnlockSelectionOutline();
    }
    EXPECT_EQ(IsSelectionRectangular(&image_), 0);
    EXPECT_EQ(MarkSelectionRectangular(&image_), 1);
    EXPECT_EQ(IsSelectionRectangular(&image_), 1);
    // Marking sets the built word as well, since a rectangle needs no cells; that is why the
    // layout's capacity and count are both 0 below.
    EXPECT_EQ(IsSelectionOutlineBuilt(&image_), 1);
    {
        SelectionOutlineBlock block = LockSelectionOutline(&image_);
        EXPECT_EQ(block.CellCapacity(), 0);
        EXPECT_EQ(block.CellsUsed(), 0);
        UnlockSelectionOutline();
    }
    // Inactive, the rectangular word is not answered.
    image_.outlineShown = 0;
    EXPECT_EQ(IsSelectionRectangular(&image_), 0);

    // Without a block a reset answers 1 and does nothing.
    ImageDescriptorRecord bare;
    // The answer 1 therefore does not tell whether there was a block; the flag still at 0 shows
    // that nothing was activated.
    EXPECT_EQ(ResetSelectionOutline(&bare), 1);
    EXPECT_EQ(bare.outlineShown, 0);
    EXPECT_EQ(MarkSelectionRectangular(&bare), 1);
    EXPECT_EQ(bare.outlineShown, 0);
}

TEST_F(SelectionStateTest, CellsArePackedInSevenBytesAndChainedLeftToRight)
{
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    SelectionOutlineBlock block = LockSelectionOutline(&image_);
    const uint32_t size = block.Size();
    ASSERT_TRUE(block.LayOut(300, 100));
    EXPECT_EQ(block.Columns(), 300);
    EXPECT_EQ(block.Rows(), 100);
    // Each row head takes two bytes, so 100 rows put the cells 200 bytes behind the header.
    EXPECT_EQ(block.CellsOffset(), kOutlineHeaderBytes + 200);
    EXPECT_EQ(block.CellCapacity(), (size - kOutlineHeaderBytes - 200) / 7);

    // Added out of order, the row's chain runs left to right.
    const uint16_t b = block.AddCell(3, kOutlineEdgeLeft | kOutlineEdgeTop, 40, 0x1234);
    const uint16_t a = block.AddCell(3, kOutlineEdgeRight, 5, 9);
    const uint16_t c = block.AddCell(3, kOutlineEdgeBottom, 60, 61);
    // Cells are numbered from 1 in the order of adding, because 0 marks the end of a chain and an
    // empty row. The starts 40, 5 and 60 thus link as cell 2, then 1, then 3.
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(block.RowHead(3), a);
    EXPECT_EQ(block.Cell(a).next, b);
    EXPECT_EQ(block.Cell(b).next, c);
    EXPECT_EQ(block.Cell(c).next, 0);
    EXPECT_EQ(block.RowHead(2), 0);
    EXPECT_EQ(block.CellsUsed(), 3);

    // Cell 1 in its bytes: edges, start, end, next, little-endian.
    const uint8_t* cell = block.Bytes() + block.CellsOffset();
    // The edge byte 5 is left and top together. Start 40 is stored as 40, 0, the end 0x1234 as
    // 0x34, 0x12, and the next cell 3 as 3, 0. One byte and three words make seven, so the words
    // are unaligned and an ordinary padded struct would not fit over them.
    EXPECT_EQ(std::vector<uint8_t>(cell, cell + 7), (std::vector<uint8_t>{5, 40, 0, 0x34, 0x12, 3, 0}));

    // A full block refuses the next cell.
    block.SetCellCapacity(3);
    // The answer 0 can mean refusal because no cell ever has that number.
    EXPECT_EQ(block.AddCell(4, kOutlineEdgeTop, 0, 1), 0);
    EXPECT_EQ(block.AddCell(100, kOutlineEdgeTop, 0, 1), 0); // no such row
    UnlockSelectionOutline();

    // Row heads that do not fit are refused; the capacity counts whole cells.
    uint8_t bytes[100] = {};
    // The view works over any bytes. Here 30 row heads take 60 of the 100 and leave 8, so the
    // header has 32; 35 rows would need 32 + 70 = 102 bytes.
    SelectionOutlineBlock small(bytes, sizeof bytes);
    EXPECT_FALSE(small.LayOut(10, 35));
    ASSERT_TRUE(small.LayOut(10, 30));
    EXPECT_EQ(small.CellCapacity(), 1); // 8 bytes behind the row heads
    EXPECT_EQ(small.AddCell(0, kOutlineEdgeTop, 0, 1), 1);
    // The 8 bytes left hold one cell of seven, and the odd byte is not counted, so a second cell
    // is refused.
    EXPECT_EQ(small.AddCell(0, kOutlineEdgeTop, 2, 3), 0);
}

TEST_F(SelectionStateTest, OnlyOneBlockIsLockedAtATime)
{
    ImageDescriptorRecord other;
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    ASSERT_NE(AllocateSelectionOutline(&other), nullptr);
    ASSERT_TRUE(LockSelectionOutline(&image_).Valid());
    EXPECT_EQ(GetSelectionEngineState().lockedOutline, image_.outline);
    // The first block was not unlocked by the test; locking another one must release it and take
    // its place in the engine state.
    ASSERT_TRUE(LockSelectionOutline(&other).Valid());
    EXPECT_EQ(GetSelectionEngineState().lockedOutline, other.outline);
    FreeSelectionOutline(&other); // freeing the locked block unlocks it
    EXPECT_EQ(GetSelectionEngineState().lockedOutline, nullptr);
    // With its block freed, the image has nothing to lock, and the view returned is not valid.
    // Callers must check this before using it.
    EXPECT_FALSE(LockSelectionOutline(&other).Valid());
}

TEST_F(SelectionStateTest, ResetsTakeTheActiveWindowsZoomWithEqualPartsAsOneToOne)
{
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    // Both parts come back as one vector, so a case compares the whole zoom at once.
    auto zoom = [] {
        int16_t n = 0, d = 0;
        GetSelectionOutlineZoom(&n, &d);
        return std::vector<int>{n, d};
    };
    // Without an active window there is no zoom to take, and the reset falls back to 1/1.
    SetActiveImageWindow(nullptr);
    ResetSelectionOutline(&image_);
    EXPECT_EQ(zoom(), (std::vector<int>{1, 1}));

    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    window->image = &image_;
    SetActiveImageWindow(window);
    struct Case {
        int16_t n, d;
        std::vector<int> kept;
    };
    // Only equal parts are brought to 1/1, as with 2/2 and 3/3; 1/2 and 4/1 are kept as they
    // stand.
    for (const Case& c : {Case{2, 2, {1, 1}}, Case{1, 2, {1, 2}}, Case{4, 1, {4, 1}}, Case{3, 3, {1, 1}}}) {
        window->zoomNumerator = c.n;
        window->zoomDenominator = c.d;
        ResetSelectionOutline(&image_);
        EXPECT_EQ(zoom(), c.kept) << c.n << "/" << c.d;
    }
    // The build zoom is a separate pair from the outline's zoom, but equal parts become 1/1 here
    // too.
    SetSelectionBuildZoom(2, 2);
    int16_t n = 0, d = 0;
    GetSelectionBuildZoom(&n, &d);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 1);
    // The window is made inactive before its record is freed, so that no later reset reads the
    // zoom through a stale pointer.
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(window);
}

TEST_F(SelectionStateTest, AZoomChangeResetsAnOutlineBuiltForAnotherDenominator)
{
    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    window->image = &image_;
    window->zoomNumerator = window->zoomDenominator = 1;
    SetActiveImageWindow(window);
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    struct Case {
        int16_t fromN, fromD; // the zoom at the last reset
        int16_t toN, toD;     // the window's new zoom
        bool reset;           // the outline must be rebuilt
        std::vector<int> current;
    };
    // The stored and new denominators decide. When equal, nothing changes, not even the stored
    // numerator: from 2/1 to 4/1 it stays 2/1. When the stored one is 1, the new zoom is noted and
    // the outline kept. Otherwise the outline is reset and takes the new zoom.
    const Case cases[] = {
        {1, 1, 1, 2, false, {1, 2}}, // from 1/1 a reduced zoom is only noted
        {1, 1, 2, 1, false, {1, 1}}, // the same denominator: nothing to do
        {1, 2, 1, 1, true, {1, 1}},  // back to 1:1: rebuilt
        {1, 2, 1, 4, true, {1, 4}},
        {2, 1, 4, 1, false, {2, 1}},
        {1, 1, 2, 2, false, {1, 1}}, // 2/2 is 1/1
    };
    for (const Case& c : cases) {
        window->zoomNumerator = c.fromN;
        window->zoomDenominator = c.fromD;
        // The reset is what records the starting zoom, so the window must already carry it at this
        // point.
        ResetSelectionOutline(&image_);
        // A reset clears the built word, so setting it here lets the check after the sync tell
        // whether a reset took place.
        LockSelectionOutline(&image_).SetBuilt(1);
        UnlockSelectionOutline();
        window->zoomNumerator = c.toN;
        window->zoomDenominator = c.toD;
        SyncSelectionOutlineZoom(&image_);
        EXPECT_EQ(IsSelectionOutlineBuilt(&image_), c.reset ? 0 : 1) << c.fromN << "/" << c.fromD << " " << c.toN;
        int16_t n = 0, d = 0;
        GetSelectionOutlineZoom(&n, &d);
        EXPECT_EQ((std::vector<int>{n, d}), c.current) << c.fromN << "/" << c.fromD << " " << c.toN;
    }
    // A rectangular outline or another image is left alone.
    window->zoomNumerator = 1;
    window->zoomDenominator = 1;
    // The marking must follow the reset, which would clear the rectangular word again.
    ResetSelectionOutline(&image_);
    MarkSelectionRectangular(&image_);
    window->zoomDenominator = 8;
    SyncSelectionOutlineZoom(&image_);
    EXPECT_EQ(IsSelectionOutlineBuilt(&image_), 1);
    SetActiveImageWindow(nullptr);
    FreeImageWindowRecord(window);
}

TEST_F(SelectionStateTest, FloatingLayerQueries)
{
    struct Case {
        int16_t type;
        int16_t currentPlane;
        uint16_t flags;
        bool hasFloat;
        int lifted;
        int pasted;
    };
    // The flags alone do not decide. 0x100 means lifted, and 0x200 or 0x400 pasted, for the RGB
    // types on plane 2, while 0x1000 is neither. The queries are also independent: the
    // kImageTypeRgbPlane2 row is lifted without having a float, and the grey row has a float on
    // plane 3 that is not lifted.
    const Case cases[] = {
        {kImageTypeRgb, 1, 0x100, false, 0, 0},        {kImageTypeRgb, 2, 0x100, true, 1, 0},
        {kImageTypeRgb, 2, 0x200, true, 0, 1},         {kImageTypeRgb, 2, 0x400, true, 0, 1},
        {kImageTypeRgb, 2, 0x1000, true, 0, 0},        {kImageTypeRgbPlane2, 2, 0x100, false, 1, 0},
        {kImageTypeRgbPlane2, 3, 0, false, 0, 0},      {kImageTypeGrey, 3, 0x100, true, 0, 0},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord image;
        image.type = c.type;
        image.currentPlane = c.currentPlane;
        image.layerFlags = c.flags;
        EXPECT_EQ(HasFloatImage(&image), c.hasFloat) << c.type << " " << c.currentPlane << " " << c.flags;
        EXPECT_EQ(IsLiftedFloatImage(&image), c.lifted) << c.type << " " << c.currentPlane << " " << c.flags;
        EXPECT_EQ(IsPastedFloatImage(&image), c.pasted) << c.type << " " << c.currentPlane << " " << c.flags;
    }

    // A lifted selection is not an unlifted one, and its base rectangle is
    // not answered.
    ASSERT_NE(AllocateSelectionOutline(&image_), nullptr);
    image_.outlineShown = 1;
    image_.planes[0].selection = ShortRect(1, 2, 3, 4);
    image_.currentPlane = 2;
    for (uint16_t flags : {uint16_t{0x400}, uint16_t{0x100}}) {
        image_.layerFlags = flags;
        const bool lifted = flags == 0x100;
        // The rectangle starts empty, so a right edge of 0 shows that a refused query left it
        // untouched; an answered one gives 3 from the plane's selection.
        ShortRect rect;
        EXPECT_EQ(HasUnliftedSelection(&image_), lifted ? 0 : 1);
        EXPECT_EQ(GetBaseSelectionRect(&image_, &rect), lifted ? 0 : 1);
        EXPECT_EQ(rect.right, lifted ? 0 : 3);
    }
}

TEST_F(SelectionStateTest, DisplayFlagsAndTheDragFlagLiveInTheEngineState)
{
    // The display flags are a preference that outlives the engine state, so the reset in the
    // fixture would not bring them back and the test restores them itself.
    const int saved = GetSelectionDisplayFlags();
    SetSelectionDisplayFlags(2);
    EXPECT_EQ(GetCachedSelectionDisplayFlags(), 0);
    // The cached copy changes only through this call, which also answers the new value; setting
    // the preference alone leaves the copy at 0.
    EXPECT_EQ(CacheSelectionDisplayFlags(), 2);
    SetSelectionDisplayFlags(1);
    EXPECT_EQ(GetCachedSelectionDisplayFlags(), 2); // a copy, not the preference
    EXPECT_EQ(CacheSelectionDisplayFlags(), 1);
    // Only the preference is restored here. The cached copy still holds 1, which gives the reset
    // below something to clear.
    SetSelectionDisplayFlags(saved);

    EXPECT_EQ(IsFloatDragActive(), 0);
    SetFloatDragActive(5);
    // The flag is answered as 0 or 1, so the 5 stored above reads back as 1.
    EXPECT_EQ(IsFloatDragActive(), 1);

    // The reset brings every value back.
    StartMarchingAntsTimer();
    ResetSelectionEngineState();
    EXPECT_EQ(IsFloatDragActive(), 0);
    EXPECT_EQ(GetCachedSelectionDisplayFlags(), 0);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    EXPECT_EQ(GetSelectionOutlineBytes(), 0u);
    // The reset set the users count to 0 without going through a deactivation, so the timer
    // started above is stopped directly.
    StopEngineTimer(kMarchingAntsTimer);
}

} // namespace
