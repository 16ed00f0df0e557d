// The tool palette in a host window: its layout, the presses it follows with
// queued mouse input and what it tells the host, the pixels of its buttons,
// its place in the modeless-window table and the release of its memory.
#include "app/ToolPalette.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Controls.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiObjects.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"

namespace {

// What the palette told its host.
struct PaletteNote {
    UINT message = 0;
    // False when the palette passed a null item; the id is then only a filler 0, which a
    // separator's id can equal as well.
    bool item = false;
    int16_t id = 0;
};
using PaletteNotes = std::vector<PaletteNote>;

// The callback given to every palette made here. userData is the address of the test's own vector,
// so that vector has to exist whenever the palette reports something. Only the id is kept, which
// leaves the notes valid after the item changes or is freed.
void RecordPaletteNote(ToolPaletteItem* item, UINT message, LPARAM userData)
{
    auto* notes = reinterpret_cast<PaletteNotes*>(userData);
    notes->push_back(PaletteNote{message, item != nullptr, item != nullptr ? item->id : int16_t{0}});
}

// The notes of presses and double clicks, without the hovering.
PaletteNotes PaletteClicks(const PaletteNotes& notes)
{
    // Pointer moves add notes of their own, so exact counts of clicks are only possible once those
    // are filtered out.
    PaletteNotes out;
    for (const PaletteNote& note : notes)
        if (note.message != WM_MOUSEMOVE)
            out.push_back(note);
    return out;
}

// Sets no position: the palette places an item when it is added, and tests read the result back
// through Item().
ToolPaletteItem PaletteButton(int16_t id, int32_t kind = kToolItemPush, int16_t image = 0)
{
    ToolPaletteItem item;
    item.id = id;
    item.kind = kind;
    item.imageIndex = image;
    return item;
}

// The id does not survive adding. ItemsLieSideBySide adds a separator with id 9 and reads back 0.
ToolPaletteItem PaletteSeparator(int16_t id = 0)
{
    ToolPaletteItem item;
    item.id = id;
    item.kind = kToolItemSeparator;
    return item;
}

// first and last are string resource ids; the texts found in that range fill the list.
ToolPaletteItem PaletteDropDown(int16_t id, int16_t first, int16_t last)
{
    ToolPaletteItem item;
    item.id = id;
    item.kind = kToolItemDropDown;
    item.firstStringId = first;
    item.lastStringId = last;
    return item;
}

// The colours of a button: black frame, white highlight, dark shadow and light face. The light one
// is also the background of separators and of hidden items.
constexpr COLORREF kPaletteBlack = RGB(0, 0, 0);
constexpr COLORREF kPaletteWhite = RGB(255, 255, 255);
constexpr COLORREF kPaletteLight = RGB(192, 192, 192);
constexpr COLORREF kPaletteDark = RGB(128, 128, 128);

// Gives each test a host window, palettes on it and a driver that queues mouse input for them.
// Palettes made by Make() are listed in palettes_ and destroyed in TearDown(), so a test that
// wants one gone earlier must use Destroy(), which takes it off the list.
class ToolPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        // The engine services and the bitmap loader both receive the library's handle, so it is
        // loaded first. TearDown() takes the handle away from both before it frees the library.
        InitEngineServices(library_, "Velluna", "/opt/velluna/");
        SetBitmapResourceInstance(library_);
        host_ = vl::test::MakeOwnerWindow("Palette host", 40, 40, 460, 160);
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        // Destroying the host would take the palettes' windows but leave their records allocated,
        // so each palette is destroyed by its own call.
        for (ToolPalette* palette : palettes_)
            DestroyToolPalette(palette);
        // A test may have destroyed the host itself.
        if (IsWindow(host_))
            DestroyWindow(host_);
        ui_.PumpUntilIdle();
        SetBitmapResourceInstance(nullptr);
        InitEngineServices(nullptr, "", "");
        // A fatal failure in SetUp() skips the test body but not TearDown(), so the library can be
        // null here.
        if (library_ != nullptr)
            FreeLibrary(library_);
        EXPECT_TRUE(ui_.Failures().empty());
    }

    // A palette with the items, shown at (10, top) of the host.
    ToolPalette* Make(std::initializer_list<ToolPaletteItem> items, PaletteNotes* notes, int16_t capacity = 16,
                      int16_t top = 20)
    {
        ToolPalette* palette = CreateToolPalette(RecordPaletteNote, capacity, reinterpret_cast<LPARAM>(notes), host_);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. The null is passed on instead, and callers assert on it.
        EXPECT_NE(palette, nullptr);
        if (palette == nullptr)
            return nullptr;
        palettes_.push_back(palette);
        // Results are not checked, since one test hands over more items than the capacity on
        // purpose.
        for (const ToolPaletteItem& item : items)
            AddToolPaletteItem(palette, &item);
        // The bottom can stay 0 because MoveToolPalette() sets it to top + 35.
        ShortRect at(10, top, 410, 0);
        MoveToolPalette(palette, &at);
        ShowToolPalette(palette);
        // Handles the messages that creating and showing the window left, so that the palette is
        // painted before a test reads pixels.
        ui_.PumpUntilIdle();
        return palette;
    }

    void Destroy(ToolPalette* palette)
    {
        // Taken off the list first, otherwise TearDown() would destroy the same palette a second
        // time.
        std::erase(palettes_, palette);
        DestroyToolPalette(palette);
    }

    static ToolPaletteItem Item(ToolPalette* palette, int16_t index)
    {
        // A copy of the item as it is now; after a press or a state change it has to be fetched
        // again. A bad index fails the test but still returns a default item.
        ToolPaletteItem item;
        EXPECT_TRUE(GetToolPaletteItem(palette, index, &item)) << index;
        return item;
    }

    // Presses come a second apart, so that no two make a double click.
    void Down(ToolPalette* palette, int x, int y)
    {
        ui_.AdvanceClock(1000);
        // x and y are measured like the items' own positions: 23 is the middle of a 30-wide button
        // at 8.
        ui_.MouseDown(palette->window, x, y);
        ui_.PumpUntilIdle();
    }
    void Move(ToolPalette* palette, int x, int y)
    {
        ui_.MoveMouse(palette->window, x, y);
        ui_.PumpUntilIdle();
    }
    void Up(ToolPalette* palette, int x, int y)
    {
        ui_.MouseUp(palette->window, x, y);
        ui_.PumpUntilIdle();
    }
    void Click(ToolPalette* palette, int x, int y)
    {
        Down(palette, x, y);
        Up(palette, x, y);
    }

    static COLORREF Pixel(ToolPalette* palette, int x, int y)
    {
        // Reads what is on the window now and pumps no messages, so a test that expects a picture
        // from WM_PAINT must pump before calling this.
        HDC dc = GetDC(palette->window);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(palette->window, dc);
        return colour;
    }

    vl::platform::test::UiDriver ui_;
    HMODULE library_ = nullptr;
    HWND host_ = nullptr;
    std::vector<ToolPalette*> palettes_;
};

TEST_F(ToolPaletteTest, ItemsLieSideBySide)
{
    // |8 |37 |66 |95 sep 108| 116 list 266|  next x 268
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1), PaletteButton(2, kToolItemToggle), PaletteButton(3, kToolItemRadio),
                                 PaletteSeparator(9), PaletteDropDown(5, 3001, 3005)},
                                &notes);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->itemCount, 5);
    struct Placed {
        int16_t x, width, id;
    };
    // Neighbouring buttons share an edge, so a 30-wide button moves the next one by 29: 8, 37, 66,
    // 95. The separator adds its full 13, giving 108, and the list starts 8 further on at 116.
    const Placed expected[] = {{8, 30, 1}, {37, 30, 2}, {66, 30, 3}, {95, 13, 0}, {116, 150, 5}};
    for (int16_t i = 0; i < 5; ++i) {
        const ToolPaletteItem item = Item(palette, i);
        EXPECT_EQ(item.x, expected[i].x) << i;
        EXPECT_EQ(item.width, expected[i].width) << i;
        EXPECT_EQ(item.id, expected[i].id) << i;
        EXPECT_EQ(item.up, 1);
        EXPECT_EQ(item.enabled, 1);
        EXPECT_EQ(item.visible, 1);
        EXPECT_EQ(item.hostState, 0);
    }
    // The list ends at 116 + 150 = 266 and leaves a gap of 2. The reported width adds 2 more, 270;
    // an empty palette reports 10.
    EXPECT_EQ(palette->nextX, 268);
    ShortRect size;
    GetToolPaletteSize(palette, &size);
    EXPECT_TRUE(size.Equals(ShortRect(0, 0, 270, 35)));

    // The window: a bordered child of the host, of the palette's class.
    char className[32] = "";
    GetClassName(palette->window, className, sizeof className);
    EXPECT_STREQ(className, "CRTOOLBAR");
    EXPECT_EQ(GetParent(palette->window), host_);
    const LONG_PTR style = GetWindowLong(palette->window, GWL_STYLE);
    EXPECT_TRUE((style & WS_CHILD) && (style & WS_BORDER));
    EXPECT_TRUE(IsWindowVisible(palette->window));

    // Whatever rectangle it is given, the palette is 35 high.
    for (ShortRect at : {ShortRect(10, 20, 410, 0), ShortRect(5, 7, 300, 200)}) {
        // The call corrects the caller's rectangle too: a bottom of 0 becomes 20 + 35 = 55, and
        // one of 200 becomes 7 + 35 = 42.
        MoveToolPalette(palette, &at);
        EXPECT_EQ(at.bottom, at.top + 35);
        RECT window{};
        GetWindowRect(palette->window, &window);
        // GetWindowRect() answers in screen coordinates, which a null source window stands for
        // here. The rectangle is converted as its two corner points, hence the count of 2.
        MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&window), 2);
        EXPECT_EQ(window.left, at.left);
        EXPECT_EQ(window.top, at.top);
        EXPECT_EQ(window.right - window.left, at.right - at.left);
        EXPECT_EQ(window.bottom - window.top, 35);
    }

    // The list: at (116, 5), 150 wide, the readable strings of its range
    // (3005 is none) with the second selected.
    HWND list = Item(palette, 4).dropDown;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetParent(list), palette->window);
    RECT listRect{};
    GetWindowRect(list, &listRect);
    MapWindowPoints(nullptr, palette->window, reinterpret_cast<POINT*>(&listRect), 2);
    EXPECT_EQ(listRect.left, 116);
    EXPECT_EQ(listRect.top, 5);
    EXPECT_EQ(listRect.right - listRect.left, 150);
    // 80 high with its list dropped.
    RECT dropped{};
    // This rectangle is in screen coordinates as well, but only its height is compared, so it
    // needs no mapping.
    SendMessage(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 80);
    EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 1);
    const char* texts[] = {"Fit in window", "Actual pixels", "Twice the size", "Half the size"};
    for (int i = 0; i < 4; ++i) {
        // CB_GETLBTEXT is not told the size of the buffer, so it must be large enough for the
        // longest text and its terminating zero.
        char text[80] = "";
        SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, texts[i]);
    }
}

TEST_F(ToolPaletteTest, NothingIsAddedPastTheCapacity)
{
    PaletteNotes notes;
    ToolPalette* two = Make({PaletteButton(1), PaletteButton(2), PaletteButton(3), PaletteDropDown(4, 3001, 3004)},
                            &notes, 2);
    ASSERT_NE(two, nullptr);
    // The third button and the list are refused without a trace: the next position stays at 8 + 29
    // + 29 = 66, and no combo box window is created for the refused item.
    EXPECT_EQ(two->itemCount, 2);
    EXPECT_EQ(two->nextX, 66);
    ToolPaletteItem none;
    // Valid indexes end at itemCount - 1, so with two items index 2 already fails.
    EXPECT_FALSE(GetToolPaletteItem(two, 2, &none));
    EXPECT_EQ(ui_.FindByClass("COMBOBOX", two->window), nullptr);

    // Placed at 80, below the first palette, which covers 20 to 55, so that the two do not
    // overlap.
    ToolPalette* empty = Make({PaletteButton(1)}, &notes, 0, 80);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->itemCount, 0);
    ShortRect size;
    GetToolPaletteSize(empty, &size);
    EXPECT_TRUE(size.Equals(ShortRect(0, 0, 10, 35)));
    // Presses on an empty palette find nothing.
    Click(empty, 20, 15);
    // Both palettes write into the same notes, which works here because the first one is never
    // pressed.
    EXPECT_TRUE(PaletteClicks(notes).empty());
}

TEST_F(ToolPaletteTest, PressesAreFollowedByKind)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t upBefore;
        bool enabled;
        bool releasedOver;
        int32_t upWhilePressed; // right after the press
        int32_t upAfter;
        bool notified;
    };
    // An up of 1 is raised and 0 is sunken. A push button is down only while it is held. A toggle
    // flips on the press itself, say from 0 to 1, and keeps the new state only when released over
    // itself; released away, it returns to 0. A radio button that is already down neither changes
    // nor notifies.
    const Case cases[] = {
        {"push released over itself", kToolItemPush, 1, true, true, 0, 1, true},
        {"push released away", kToolItemPush, 1, true, false, 0, 1, false},
        {"toggle that is down", kToolItemToggle, 0, true, true, 1, 1, true},
        {"toggle that is up", kToolItemToggle, 1, true, true, 0, 0, true},
        {"toggle that is down released away", kToolItemToggle, 0, true, false, 1, 0, false},
        {"any other kind is a toggle", 7, 1, true, true, 0, 0, true},
        {"radio that is up", kToolItemRadio, 1, true, true, 0, 0, true},
        {"radio that is down", kToolItemRadio, 0, true, true, 0, 0, false},
        {"disabled push", kToolItemPush, 1, false, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaletteNotes notes;
        ToolPalette* palette = Make({PaletteButton(7, c.kind)}, &notes);
        ASSERT_NE(palette, nullptr);
        SetToolItemState(palette, 7, c.upBefore);
        SetToolItemEnabled(palette, 7, c.enabled ? 1 : 0);
        // Drops whatever the set-up caused, so that only this press is counted.
        notes.clear();

        Down(palette, 23, 17);
        EXPECT_EQ(Item(palette, 0).up, c.upWhilePressed);
        // The other point, (23, 60), lies below the palette, which is 35 high, so those cases also
        // check that a press is followed outside the window.
        int x = 23, y = 17;
        if (!c.releasedOver) {
            // Away from the button the press no longer shows; back over it, it
            // does again; away once more for the release.
            x = 23;
            y = 60;
            Move(palette, x, y);
            // The look goes back to what it was before the press, which is not always raised: 1
            // for the push button, but 0 for the toggle that was down.
            EXPECT_EQ(Item(palette, 0).up, c.upBefore);
            Move(palette, 23, 17);
            EXPECT_EQ(Item(palette, 0).up, c.upWhilePressed);
            Move(palette, x, y);
        }
        Up(palette, x, y);
        EXPECT_EQ(Item(palette, 0).up, c.upAfter);
        const PaletteNotes clicks = PaletteClicks(notes);
        ASSERT_EQ(clicks.size(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(clicks[0].message, static_cast<UINT>(WM_LBUTTONUP));
            EXPECT_EQ(clicks[0].id, 7);
        }
        // No press is followed any more: raising everything works again.
        RaiseAllToolItems(palette);
        EXPECT_EQ(Item(palette, 0).up, 1);
        // The palette holds the address of this iteration's notes, so it has to go before they do.
        Destroy(palette);
    }
}

TEST_F(ToolPaletteTest, RadioButtonsRaiseTheOthersOfTheirRun)
{
    // radio 1 | radio 2 | sep | radio 3 | push 4 | radio 5
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1, kToolItemRadio), PaletteButton(2, kToolItemRadio), PaletteSeparator(),
                                 PaletteButton(3, kToolItemRadio), PaletteButton(4), PaletteButton(5, kToolItemRadio)},
                                &notes);
    ASSERT_NE(palette, nullptr);
    // Radios 1 and 3 lie in the run that is pressed next and 5 beyond the push button, so the
    // press has buttons to raise and one it must leave alone.
    for (int16_t id : {1, 3, 5})
        SetToolItemState(palette, id, 0);
    // Index 2 is the separator and is left out, so the values stand for radio 1, radio 2, radio 3,
    // push 4 and radio 5.
    auto ups = [&] {
        std::vector<int32_t> out;
        for (int16_t i : {0, 1, 3, 4, 5})
            out.push_back(Item(palette, i).up);
        return out;
    };

    // Radio 2 at x 37: the others of its run come up, across the separator
    // but not past the push button.
    Click(palette, 37 + 15, 17);
    EXPECT_EQ(ups(), (std::vector<int32_t>{1, 0, 1, 1, 0}));
    ASSERT_EQ(PaletteClicks(notes).size(), 1u);
    EXPECT_EQ(PaletteClicks(notes)[0].id, 2);

    // Pressing one from the host does the same, and tells the host nothing.
    PressToolItem(palette, 3);
    // Radio 2 comes up and radio 1 stays up, which shows that the run also reaches back across the
    // separator. Radio 5 is still down.
    EXPECT_EQ(ups(), (std::vector<int32_t>{1, 1, 0, 1, 0}));
    EXPECT_EQ(PaletteClicks(notes).size(), 1u);
    // An id no item has changes nothing.
    PressToolItem(palette, 42);
    SetToolItemState(palette, 42, 0);
    EXPECT_EQ(ups(), (std::vector<int32_t>{1, 1, 0, 1, 0}));
}

TEST_F(ToolPaletteTest, RaisingAllWaitsForThePressToEnd)
{
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1), PaletteButton(2, kToolItemToggle)}, &notes);
    ASSERT_NE(palette, nullptr);
    SetToolItemState(palette, 2, 0);
    Down(palette, 23, 17);
    // While any button is held this call does nothing at all: the toggle, which is not the one
    // pressed, stays down too.
    RaiseAllToolItems(palette);
    EXPECT_EQ(Item(palette, 0).up, 0);
    EXPECT_EQ(Item(palette, 1).up, 0);
    Up(palette, 23, 17);
    EXPECT_EQ(Item(palette, 0).up, 1);
    // The call made during the press is not caught up on afterwards. The toggle rises only when
    // the host asks again.
    EXPECT_EQ(Item(palette, 1).up, 0);
    RaiseAllToolItems(palette);
    EXPECT_EQ(Item(palette, 1).up, 1);
    // The host state is the host's: raising leaves it.
    EXPECT_EQ(Item(palette, 1).hostState, 0);
}

TEST_F(ToolPaletteTest, HoveringReportsTheItemUnderThePointer)
{
    // push 1 (8) | sep (37) | push 2 disabled (50) | push 3 (79)
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1), PaletteSeparator(), PaletteButton(2), PaletteButton(3)}, &notes);
    ASSERT_NE(palette, nullptr);
    SetToolItemEnabled(palette, 2, 0);
    struct Hover {
        int x, y;
        bool item;
        int16_t id;
    };
    // The pointer is in turn on a button, on the separator (37 to 50), on the disabled button, on
    // a button, above the buttons, which start at 2, and past the last one, which ends at 109.
    // Where no enabled button is hit the host is still told, with a null item, so it can clear
    // what it showed for the last one.
    const Hover hovers[] = {{20, 17, true, 1}, {43, 17, false, 0}, {60, 17, false, 0},
                            {90, 17, true, 3}, {90, 1, false, 0},  {300, 17, false, 0}};
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.x);
        notes.clear();
        Move(palette, h.x, h.y);
        ASSERT_FALSE(notes.empty());
        // One move may cause several notes, so only the latest is compared.
        EXPECT_EQ(notes.back().message, static_cast<UINT>(WM_MOUSEMOVE));
        EXPECT_EQ(notes.back().item, h.item);
        EXPECT_EQ(notes.back().id, h.id);
    }
    // The disabled button ignores presses too, and its look stays.
    Click(palette, 60, 17);
    // Index 2 is the button with id 2, because the separator takes index 1.
    EXPECT_EQ(Item(palette, 2).up, 1);
    SetToolItemEnabled(palette, 2, 1);
    notes.clear();
    Move(palette, 60, 17);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().id, 2);
}

TEST_F(ToolPaletteTest, DoubleClicksReportThePressedItem)
{
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1), PaletteButton(2), PaletteButton(3)}, &notes);
    ASSERT_NE(palette, nullptr);
    ui_.AdvanceClock(1000);
    // The first click reports its release, then the second press reports the double click. The
    // release that ends the second click adds nothing, so two notes are expected.
    ui_.DoubleClick(palette->window, 37 + 15, 17);
    ui_.PumpUntilIdle();
    // Assigning to the vector keeps its address, so the palette goes on writing into the same
    // object.
    notes = PaletteClicks(notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(notes[1].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
    EXPECT_TRUE(notes[1].item);
    EXPECT_EQ(notes[1].id, 2);

    // A double click whose first click hit nothing reports the item pressed
    // last on this palette...
    Click(palette, 66 + 15, 17);
    notes.clear();
    ui_.AdvanceClock(1000);
    // The last button ends at 66 + 30 = 96, so 300 is over no item and the first click leaves no
    // note.
    ui_.DoubleClick(palette->window, 300, 17);
    ui_.PumpUntilIdle();
    notes = PaletteClicks(notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
    EXPECT_EQ(notes[0].id, 3);

    // ...and no item on a palette that has no item at that index.
    PaletteNotes otherNotes;
    // Its only button has index 0, while the button pressed last on the first palette had index 2.
    ToolPalette* other = Make({PaletteButton(8)}, &otherNotes, 16, 80);
    ASSERT_NE(other, nullptr);
    ui_.AdvanceClock(1000);
    ui_.DoubleClick(other->window, 300, 17);
    ui_.PumpUntilIdle();
    otherNotes = PaletteClicks(otherNotes);
    ASSERT_EQ(otherNotes.size(), 1u);
    EXPECT_EQ(otherNotes[0].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
    EXPECT_FALSE(otherNotes[0].item);
}

TEST_F(ToolPaletteTest, ButtonsAreDrawnRaisedOrSunken)
{
    // A 8 | B 37 | C 66 | sep 95 | D 108 | E 137
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1, kToolItemPush, 0), PaletteButton(2, kToolItemPush, 5),
                                 PaletteButton(3, kToolItemPush, 6), PaletteSeparator(),
                                 PaletteButton(4, kToolItemToggle, 7), PaletteButton(5, kToolItemPush, 1)},
                                &notes);
    ASSERT_NE(palette, nullptr);
    // No messages are pumped between this call and the pixel checks, so the call has to draw the
    // sunken button itself.
    SetToolItemState(palette, 4, 0);

    struct Expect {
        int x, y;
        COLORREF colour;
    };
    // Raised A: cell (8, 2, 38, 32), inner (9, 3, 37, 31).
    // Sunken D: cell (108, 2, 138, 32), inner (109, 3, 137, 31).
    const Expect pixels[] = {
        {8, 2, kPaletteBlack},   {8, 20, kPaletteBlack},   {20, 31, kPaletteBlack},  {37, 20, kPaletteBlack},
        {20, 3, kPaletteWhite},  {9, 20, kPaletteWhite},   {36, 20, kPaletteDark},   {20, 30, kPaletteDark},
        {35, 20, kPaletteDark},  {20, 29, kPaletteDark},   {10, 4, kPaletteLight},   {34, 28, kPaletteLight},
        {108, 2, kPaletteBlack}, {137, 20, kPaletteBlack}, {120, 31, kPaletteBlack}, {120, 3, kPaletteDark},
        {109, 20, kPaletteDark}, {136, 20, kPaletteLight}, {120, 30, kPaletteLight}, {135, 20, kPaletteLight},
        {100, 15, kPaletteLight},
    };
    // Right and bottom are exclusive, so a cell that ends at 38 has its frame in column 37.
    // Raised, the highlight is one pixel wide and the shadow two, columns 35 and 36. Sunken, there
    // is a single dark line at the top and left and none at the right and bottom. The last point
    // is in the separator's gap.
    for (const Expect& e : pixels)
        EXPECT_EQ(Pixel(palette, e.x, e.y), e.colour) << e.x << "," << e.y;

    // The images: 23 x 24 from the 26-pixel grid of bitmap 3000, at the
    // inner corner + 2, one further right and down when sunken.
    HBITMAP bitmap = LoadBitmapFromLibrary(MAKEINTRESOURCE(kToolPaletteBitmap));
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    // GetPixel() needs the bitmap selected into a device context. The old object is put back later
    // because a bitmap cannot be deleted while it is selected.
    HGDIOBJ old = SelectObject(memory, bitmap);
    struct Image {
        int left, top, column;
    };
    HDC screen = GetDC(palette->window);
    // For A the left is 8 + 1 + 2 = 11 and the top 2 + 1 + 2 = 5. The sunken D has one more each
    // way: 108 + 1 + 2 + 1 = 112 and 6.
    for (const Image& image : {Image{11, 5, 0}, Image{40, 5, 5}, Image{112, 6, 7}}) {
        int differ = 0;
        int inked = 0;
        for (int dy = 0; dy < 24; ++dy)
            for (int dx = 0; dx < 23; ++dx) {
                // Each grid cell is entered 2 pixels from its left and 1 from its top, so column 5
                // starts at 26 * 5 + 2 = 132.
                const COLORREF want = GetPixel(memory, 26 * image.column + 2 + dx, 1 + dy);
                differ += GetPixel(screen, image.left + dx, image.top + dy) != want;
                // Counts the pixels that differ from the button face. Without this, an empty image
                // compared with an empty button would pass as equal.
                inked += want != kPaletteLight;
            }
        EXPECT_EQ(differ, 0) << image.column;
        EXPECT_GT(inked, 10) << image.column;
    }
    ReleaseDC(palette->window, screen);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);

    // Pressing A shows it sunken at once.
    Down(palette, 20, 17);
    EXPECT_EQ(Pixel(palette, 20, 3), kPaletteDark);
    EXPECT_EQ(Pixel(palette, 36, 20), kPaletteLight);
    Up(palette, 20, 17);
    EXPECT_EQ(Pixel(palette, 20, 3), kPaletteWhite);
}

TEST_F(ToolPaletteTest, InvisibleItemsLeaveTheirNeighboursEdges)
{
    // A 8 | B 37 | C 66 | sep 95 | D 108 | E 137
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1), PaletteButton(2), PaletteButton(3), PaletteSeparator(),
                                 PaletteButton(4), PaletteButton(5)},
                                &notes);
    ASSERT_NE(palette, nullptr);
    // Takes an item id, not an index. As with the sunken state, the pixels are read without
    // pumping first, so hiding must redraw at once.
    SetToolItemVisible(palette, 2, 0);
    SetToolItemVisible(palette, 4, 0);
    struct Expect {
        int x, y;
        COLORREF colour;
    };
    // B covers columns 37 to 66 and shares the first with A and the last with C; D covers 108 to
    // 137 and shares only the last, with E. A shared column belongs to the visible neighbour and
    // must survive.
    const Expect pixels[] = {
        // B between two visible buttons: their shared edges stay.
        {37, 15, kPaletteBlack}, {66, 15, kPaletteBlack}, {38, 15, kPaletteLight}, {50, 2, kPaletteLight},
        {50, 31, kPaletteLight}, {65, 15, kPaletteLight}, {50, 15, kPaletteLight},
        // D after a separator: its left edge goes too; E's edge stays.
        {108, 15, kPaletteLight}, {108, 2, kPaletteLight}, {137, 15, kPaletteBlack}, {136, 15, kPaletteLight},
    };
    for (const Expect& e : pixels)
        EXPECT_EQ(Pixel(palette, e.x, e.y), e.colour) << e.x << "," << e.y;
    // Painting the whole palette again gives the same picture.
    InvalidateRect(palette->window, nullptr, TRUE);
    // InvalidateRect() only marks the area; the painting happens when the message is handled. This
    // compares the full paint with the direct drawing above.
    ui_.PumpUntilIdle();
    for (const Expect& e : pixels)
        EXPECT_EQ(Pixel(palette, e.x, e.y), e.colour) << "painted " << e.x << "," << e.y;
    // Shown again, B is a button once more.
    SetToolItemVisible(palette, 2, 1);
    EXPECT_EQ(Pixel(palette, 50, 3), kPaletteWhite);
}

TEST_F(ToolPaletteTest, TheWindowIsAModelessWindowWhileItExists)
{
    // Other modeless windows may already be in the table, so the test counts from here. A new
    // window goes to the end, which makes this count its index.
    const int before = CountModelessWindows();
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1)}, &notes);
    ASSERT_NE(palette, nullptr);
    // The window and both memory handles are copied out of the record, which cannot be read once
    // the palette is destroyed.
    HWND window = palette->window;
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(CountModelessWindows(), before + 1);
    EXPECT_EQ(GetModelessWindow(before), window);

    // The palette goes with its window, its record and its items.
    HGLOBAL own = palette->ownMemory;
    HGLOBAL storage = palette->itemStorage;
    // The record's memory stays locked while the palette exists, which keeps the pointer to it
    // valid.
    EXPECT_NE(GlobalFlags(own) & GMEM_LOCKCOUNT, 0u);
    Destroy(palette);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(CountModelessWindows(), before);
    // GlobalFlags() returns this value for a handle whose memory has been freed.
    EXPECT_EQ(GlobalFlags(own), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalFlags(storage), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST_F(ToolPaletteTest, APaletteWhoseWindowIsGoneDrawsNothing)
{
    const int before = CountModelessWindows();
    PaletteNotes notes;
    ToolPalette* palette = Make({PaletteButton(1, kToolItemRadio), PaletteButton(2, kToolItemRadio),
                                 PaletteDropDown(3, 3001, 3004)},
                                &notes);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(CountModelessWindows(), before + 1);
    // The host's window goes, and the palette's with it.
    DestroyWindow(host_);
    ui_.PumpUntilIdle();
    // Only the window is gone. The record is still allocated and belongs to the host until
    // DestroyToolPalette() is called.
    EXPECT_EQ(palette->window, nullptr);
    EXPECT_EQ(CountModelessWindows(), before);

    // The host's later calls keep the items but touch no window.
    SetToolItemState(palette, 1, 0);
    PressToolItem(palette, 2);
    SetToolItemVisible(palette, 1, 0);
    SetToolItemEnabled(palette, 1, 0);
    RaiseAllToolItems(palette);
    ShowToolPalette(palette);
    ShortRect at(0, 0, 100, 0);
    MoveToolPalette(palette, &at);
    // The rectangle is still corrected, 0 + 35, although there is no window to move.
    EXPECT_EQ(at.bottom, 35);
    ToolPaletteItem added = PaletteButton(4);
    AddToolPaletteItem(palette, &added);
    EXPECT_EQ(palette->itemCount, 4);
    // Index 1 is radio 2, which PressToolItem() put down and RaiseAllToolItems() raised again, all
    // in the items alone.
    EXPECT_EQ(Item(palette, 1).up, 1);
    EXPECT_EQ(palette->window, nullptr);

    HGLOBAL own = palette->ownMemory;
    // Destroying must work without a window and still free the record.
    Destroy(palette);
    EXPECT_EQ(GlobalFlags(own), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

} // namespace
