// The table of open kit dialogs: opening and closing records, what each
// kind of reference reaches, placements, window sizing for a client area
// and the help-context stack.
#include "services/DialogKitTable.h"

#include "platform/win/Memory.h"
#include "services/HelpContext.h"
#include "services/tests/DialogKitFixture.h"

#include <vector>

namespace {

using DialogKitTableTest = DialogKitTest;

// Records left open at the end need no closing here: the fixture's TearDown walks every slot and
// closes it.
TEST_F(DialogKitTableTest, FortyRecordsOpenAndTheFortyFirstIsRefused)
{
    std::vector<WindowRef> refs;
    for (int i = 0; i < kDialogKitSlots; ++i) {
        const WindowRef ref = OpenDialogRecord(0, 300, nullptr);
        // Slots fill in order from 0, so call i must return slot i. A wrong reference stops the
        // test at once, since the steps below index refs.
        ASSERT_EQ(ref, MakeDialogRef(i)) << i;
        refs.push_back(ref);
    }
    EXPECT_EQ(GetOpenDialogCount(), 40);
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), kNoWindowRef);
    // "No reference" is all bits set, so the same value reads as -1 where a caller keeps it
    // signed.
    EXPECT_EQ(static_cast<int32_t>(kNoWindowRef), -1);
    int16_t count = 0;
    GetOpenDialogCount(&count);
    EXPECT_EQ(count, 40);

    // The lowest free slot is taken again.
    CloseDialogRecord(refs[7]);
    // Slot 7 is freed before slot 3, so slot order differs from the order of closing: 3 must come
    // back first although 7 has been free longer.
    CloseDialogRecord(refs[3]);
    EXPECT_EQ(GetOpenDialogCount(), 38);
    // A reused slot gives back the very value that was closed. A reference carries no mark of its
    // age, so one kept past its close names whichever record takes the slot next.
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), MakeDialogRef(3));
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), MakeDialogRef(7));
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), kNoWindowRef);
}

TEST_F(DialogKitTableTest, ClosingTwiceFreesOnce)
{
    const WindowRef first = OpenDialogRecord(0, 300, nullptr);
    const WindowRef second = OpenDialogRecord(0, 301, nullptr);
    ASSERT_EQ(GetOpenDialogCount(), 2);
    CloseDialogRecord(first);
    // The slot is already empty here, so neither this call nor the strict form may lower the count
    // again: it goes from 2 to 1 and stays there.
    CloseDialogRecord(first);
    CloseDialogRecordStrict(first);
    EXPECT_EQ(GetOpenDialogCount(), 1);
    EXPECT_EQ(GetDialogRecord(first), nullptr);
    ASSERT_NE(GetDialogRecord(second), nullptr);
    EXPECT_EQ(GetDialogRecord(second)->templateId, 301);
}

TEST_F(DialogKitTableTest, ANewRecordStartsEmpty)
{
    // The negative template id shows how the help context is widened: 16-bit -2 is 0xFFFE, which
    // would become 65534 if the sign were lost.
    const WindowRef ref = OpenDialogRecord(7, -2, InitSlot::Call);
    const DialogRecord* record = GetDialogRecord(ref);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->callerWord, 7);
    EXPECT_EQ(record->templateId, -2);
    EXPECT_EQ(record->helpContext, -2); // sign-extended
    EXPECT_EQ(record->window, nullptr);
    EXPECT_EQ(record->drawingContext, nullptr);
    EXPECT_EQ(record->capturedItem, 0);
    EXPECT_EQ(record->itemsLength, 0);
    EXPECT_EQ(record->initHook, &InitSlot::Call);
    EXPECT_EQ(record->paintHook, nullptr);
    EXPECT_EQ(record->closeHook, nullptr);
}

TEST_F(DialogKitTableTest, OpeningWithoutMemoryChangesNothing)
{
    // The number is how many allocations still succeed. With 0 the first one fails; with 1 the
    // failure falls on the second, after opening has already begun.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), kNoWindowRef);
    vl::platform::FailAllocationsAfter(1); // the reserve test passes, the record does not
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), kNoWindowRef);
    // -1 lifts the limit. TearDown does not reset it, so it has to be lifted here before anything
    // else allocates.
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(GetOpenDialogCount(), 0);
    // Getting slot 0 shows that neither failed attempt kept a slot.
    EXPECT_EQ(OpenDialogRecord(0, 300, nullptr), MakeDialogRef(0));
}

TEST_F(DialogKitTableTest, EachKindOfReferenceReachesWhatItMay)
{
    // Fills slots 0 to 3, so slot 3 is the last one in use and slot 16 (0x10) is free.
    for (int i = 0; i < 4; ++i)
        OpenDialogRecord(0, static_cast<int16_t>(300 + i), nullptr);
    const DialogRecord* slot3 = GetDialogRecord(MakeDialogRef(3));
    ASSERT_NE(slot3, nullptr);

    struct Case {
        WindowRef ref;
        bool reaches;
    };
    // The high half of a reference is its kind, the low half its slot: 0x60003 is kind 6, slot 3.
    // 0x10028 has slot 0x28 = 40, one past the last slot, 39.
    const Case cases[] = {
        {0x10003, true},  // kind 1
        {0x60003, true},  // kind 6
        {3, true},        // a bare slot
        {0x50003, false}, // the default image window
        {0x30003, false}, // an image window
        {0x10028, false}, // slot 40: past the table
        {0x1FFFF, false},
        {0x10010, false}, // a free slot
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDialogRecord(c.ref), c.reaches ? slot3 : nullptr) << std::hex << c.ref;
}

TEST_F(DialogKitTableTest, WindowLookUpsStayInsideTheTable)
{
    // The first record takes slot 0, so 0x50000 and 0x30000 below name the same slot under other
    // kinds. GetDialogRecord refuses those kinds; the two window look-ups go by the slot alone.
    const WindowRef ref = OpenShown(301);
    HWND window = GetDialogWindow(ref);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetDialogWindowOfRef(ref), window);
    // Neither looks at the kind.
    EXPECT_EQ(GetDialogWindow(0x50000), window);
    EXPECT_EQ(GetDialogWindowOfRef(0x30000), window);
    EXPECT_EQ(FindDialogByWindow(window), ref);
    // A window that belongs to no record gives 0, not kNoWindowRef, so a caller must test for the
    // right one.
    EXPECT_EQ(FindDialogByWindow(owner_), 0u);
    EXPECT_EQ(FindDialogByWindow(nullptr), 0u);
    // Slots outside 0..39, or free, name no window: the signed form's
    // 0xFFFF is -1, the unsigned form's 65535.
    for (WindowRef outside : {WindowRef{0x1FFFF}, WindowRef{0x10028}, WindowRef{0x18000}, WindowRef{0x10005}}) {
        // 0x18000 tries the sign bit alone: its slot is -32768 signed and 32768 unsigned, outside
        // the table either way.
        EXPECT_EQ(GetDialogWindow(outside), nullptr) << std::hex << outside;
        EXPECT_EQ(GetDialogWindowOfRef(outside), nullptr) << std::hex << outside;
    }

    HWND resolved = nullptr;
    WindowRef kept = 0;
    ResolveWindowRef(ref, &resolved, &kept);
    EXPECT_EQ(resolved, window);
    EXPECT_EQ(kept, ref);
    // The output is preset to another window so that "left untouched" can be told from "set to
    // null". The reference output is written for every kind tried here, the window output is not.
    resolved = owner_;
    ResolveWindowRef(0x50000, &resolved, &kept);
    EXPECT_EQ(kept, 0x50000u);
    EXPECT_EQ(resolved, owner_); // only kinds 1 and 6 give a window
}

TEST_F(DialogKitTableTest, ClosingAModalRecordEndsItsDialogWithTheResult)
{
    // A record that never made a window closes without one.
    const WindowRef unused = OpenDialogRecord(0, 300, nullptr);
    CloseDialogRecord(unused);
    EXPECT_EQ(GetOpenDialogCount(), 0);

    // A modeless one destroys its window.
    const WindowRef ref = OpenShown(301);
    // The handle is read before the close, because afterwards the reference finds no record to
    // read it from.
    HWND window = GetDialogWindow(ref);
    CloseDialogRecord(ref);
    EXPECT_FALSE(IsWindow(window));

    // The off-screen drawing record never ends a window, even one it holds.
    const WindowRef offscreen = OpenDialogRecord(0, kOffscreenDrawingTemplate, nullptr);
    HWND drawn = vl::test::MakeOwnerWindow("Drawn", 0, 0, 50, 50);
    // Opening a record leaves its window null, so the test stores one by hand. The close must free
    // the slot and still leave that window standing.
    GetDialogRecord(offscreen)->window = drawn;
    CloseDialogRecord(offscreen);
    EXPECT_TRUE(IsWindow(drawn));
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

// A floating palette that its owner ends itself: the kit only takes it off
// its list.
int32_t ClaimsEveryWindow(HWND) { return 1; }

TEST_F(DialogKitTableTest, APaletteWindowIsLeftToItsOwner)
{
    // The second hook is asked about a window and answers nonzero for one that its owner ends.
    // Here it claims every window, so the close must skip the destruction seen in the test above.
    SetDialogKitHooks(nullptr, ClaimsEveryWindow);
    const WindowRef ref = OpenShown(301);
    HWND window = GetDialogWindow(ref);
    ASSERT_EQ(CountModelessDialogs(), 1);
    CloseDialogRecord(ref);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(CountModelessDialogs(), 0);
    EXPECT_EQ(GetOpenDialogCount(), 0);
    // The record is gone, so TearDown's closing loop can no longer reach this window: the test
    // removes its hook and destroys the window itself.
    SetDialogKitHooks(nullptr, nullptr);
    DestroyWindow(window);
}

TEST_F(DialogKitTableTest, PlacementFollowsMovesAndResizes)
{
    const WindowRef ref = OpenShown(301);
    HWND window = GetDialogWindow(ref);
    RECT rect{};
    GetWindowRect(window, &rect);
    ShortRect placement;
    GetDialogRect(ref, &placement);
    EXPECT_TRUE(placement.Equals(ShortRect::FromRect(rect)));

    // The call takes a position and a size, the placement holds edges: 40 + 200 = 240 on the
    // right, 30 + 120 = 150 at the bottom.
    MoveDialogWindow(ref, 40, 30, 200, 120, TRUE);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.bottom, 150);
    GetDialogRect(ref, &placement);
    EXPECT_TRUE(placement.Equals(ShortRect(40, 30, 240, 150)));

    // The window moved by other means: WM_MOVE renews the placement.
    SetWindowPos(window, nullptr, 60, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetDialogRect(ref, &placement);
    EXPECT_EQ(placement.left, 60);
    EXPECT_EQ(placement.top, 70);

    ResizeDialogClient(ref, 100, 50);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 100 + 2);
    EXPECT_EQ(rect.bottom - rect.top, 50 + 1 + 18);
    GetDialogRect(ref, &placement);
    // The placement takes the client size, not the outer one: 60 + 100 = 160 and 70 + 50 = 120,
    // while the window itself reaches 162 and 139.
    EXPECT_TRUE(placement.Equals(ShortRect(60, 70, 160, 120)));

    // Setting the placement only rewrites the stored rectangle. Moving the window takes
    // MoveDialogWindow.
    SetDialogRect(ref, ShortRect(1, 2, 3, 4));
    GetDialogRect(ref, &placement);
    EXPECT_TRUE(placement.Equals(ShortRect(1, 2, 3, 4)));
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 60); // the window stays

    // Other kinds change nothing.
    SetDialogRect(0x50000, ShortRect(9, 9, 9, 9));
    GetDialogRect(ref, &placement);
    EXPECT_EQ(placement.left, 1);
}

TEST_F(DialogKitTableTest, SizeWindowForClientAddsBordersAndTheCaption)
{
    // Width gains a border on both sides, 100 + 2 = 102, but height only one, 50 + 1 = 51, even
    // for a popup without WS_BORDER. A caption adds 18 more, or 15 with WS_EX_TOOLWINDOW.
    struct Case {
        DWORD style;
        DWORD exStyle;
        int width, height;
    };
    // SM_CXBORDER 1, SM_CYBORDER 1, SM_CYCAPTION 18, SM_CYSMCAPTION 15.
    const Case cases[] = {
        {WS_POPUP, 0, 102, 51},
        {WS_POPUP | WS_BORDER, 0, 102, 51},
        {WS_POPUP | WS_CAPTION, 0, 102, 51 + 18},
        {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, 102, 51 + 15},
        {WS_POPUP | WS_CAPTION | 0x4000, 0, 102, 51 + 18}, // the old shells' marker counts for nothing here
    };
    for (const Case& c : cases) {
        // The window starts at 30,40 and far smaller than each result, so both the kept corner and
        // the new size show.
        HWND window = CreateWindowEx(c.exStyle, vl::test::TestWindowClass(), "Sized", c.style, 30, 40, 10, 10,
                                     nullptr, nullptr, nullptr, nullptr);
        SizeWindowForClient(window, 100, 50);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 30);
        EXPECT_EQ(rect.top, 40);
        EXPECT_EQ(rect.right - rect.left, c.width) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(rect.bottom - rect.top, c.height) << std::hex << c.style << " " << c.exStyle;
        DestroyWindow(window);
    }
    // A null window must be tolerated: returning at all is the whole check.
    SizeWindowForClient(nullptr, 100, 50);
}

TEST_F(DialogKitTableTest, HelpContextStartsAsTheTemplateAndCanBeChanged)
{
    const WindowRef ref = OpenDialogRecord(0, 301, nullptr);
    EXPECT_EQ(GetDialogRecord(ref)->helpContext, 301);
    SetDialogHelpContext(ref, 5000);
    EXPECT_EQ(GetDialogRecord(ref)->helpContext, 5000);
    // Same slot, kind 5: the setter checks the kind, so 5000 must survive.
    SetDialogHelpContext(0x50000 | WindowRefIndex(ref), 7);
    EXPECT_EQ(GetDialogRecord(ref)->helpContext, 5000);
}

TEST(HelpContext, ScopesPushAndOwnersPop)
{
    GlobalArray& stack = GetHelpContextStack();
    // The stack is shared and this test runs without the fixture, so counts are compared with the
    // one found at the start.
    const int16_t before = stack.GetCount();
    {
        HelpContextScope outer(322);
        HelpContextScope inner(5000);
        EXPECT_EQ(inner.Id(), 5000);
        uint32_t top = 0;
        // PeekValue counts down from the top: 0 is the scope opened last, 1 the one beneath it.
        ASSERT_TRUE(stack.PeekValue(&top, 0));
        EXPECT_EQ(top, 5000u);
        ASSERT_TRUE(stack.PeekValue(&top, 1));
        EXPECT_EQ(top, 322u);
    }
    // Leaving the scope pops nothing: its owner does.
    EXPECT_EQ(stack.GetCount(), before + 2);
    // One pop for each scope opened above; a missing one would leave its id on the shared stack.
    PopHelpContext();
    PopHelpContext();
    EXPECT_EQ(stack.GetCount(), before);
    // This step relies on the stack having been empty at the start, since a pop would otherwise
    // take an entry that was there before.
    PopHelpContext(); // on an empty stack: nothing
    EXPECT_EQ(stack.GetCount(), before);
}

TEST_F(DialogKitTableTest, TheCurrentDialogIsKeptAcrossCloses)
{
    const WindowRef first = OpenDialogRecord(0, 300, nullptr);
    // What is kept is a slot number, not a record. Closing the dialog leaves the number as it was,
    // and the look-up gives null because the slot is empty.
    SetCurrentDialogIndex(static_cast<int16_t>(WindowRefIndex(first)));
    EXPECT_EQ(GetCurrentDialogRecord(), GetDialogRecord(first));
    CloseDialogRecord(first);
    EXPECT_EQ(GetCurrentDialogIndex(), WindowRefIndex(first));
    EXPECT_EQ(GetCurrentDialogRecord(), nullptr);
    // -1 and 40 lie just outside the valid slots 0 to 39, one on each side. Both must be caught
    // before the table is read.
    SetCurrentDialogIndex(-1);
    EXPECT_EQ(GetCurrentDialogRecord(), nullptr);
    SetCurrentDialogIndex(40);
    EXPECT_EQ(GetCurrentDialogRecord(), nullptr);
}

} // namespace
