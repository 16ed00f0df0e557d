// The current colours: picks through the picker road (cancelled, accepted,
// for either colour), the listeners, four-channel images keeping the RGB
// colours in step with the CMYK ones, the current-colour swatch as drawn,
// and the nearest palette entry.
#include "tools/CurrentColors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "platform/testsupport/OwnerWindow.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ColorPicker.h"

namespace {

constexpr COLORREF kCcBlack = RGB(0, 0, 0);

// The picker as the test plays it: it notes how it was opened and keeps
// the completion to call when the test closes it.
struct CcFakePicker {
    int opened = 0;
    int32_t showCmyk = -1;
    HWND owner = nullptr;
    ColorPickerCompletion completed = nullptr;
} g_ccPicker;

int16_t CcOpenPicker(uint8_t*, uint8_t*, int32_t showCmyk, ColorPickerCompletion completed, HWND owner)
{
    ++g_ccPicker.opened;
    g_ccPicker.showCmyk = showCmyk;
    g_ccPicker.owner = owner;
    g_ccPicker.completed = completed;
    return 1;
}

std::vector<std::vector<uint8_t>> g_ccCallbacks;
void CcNoteCallback(const uint8_t* rgb, const uint8_t* cmyk)
{
    std::vector<uint8_t> seen(rgb, rgb + 4);
    seen.insert(seen.end(), cmyk, cmyk + 4);
    g_ccCallbacks.push_back(seen);
}

std::vector<int> g_ccHeard;
struct CcListener : ColorChangeLink {
    explicit CcListener(int id) : id(id) {}
    void OnColorsChanged(int32_t) override { g_ccHeard.push_back(id); }
    int id;
};

void CcSetColours(const uint8_t fg[4], const uint8_t bg[4])
{
    SetForegroundColor(fg);
    SetBackgroundColor(bg);
}

std::vector<uint8_t> CcBytes(const uint8_t* p) { return std::vector<uint8_t>(p, p + 4); }

class CurrentColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageRegistry();
        ResetImageWindowTable();
        ResetCurrentColorStateForTests();
        ASSERT_TRUE(screen_.Open());
        window_ = screen_.OpenOwner("Colours", 10, 10, 300, 200);
        g_ccPicker = CcFakePicker{};
        g_ccCallbacks.clear();
        g_ccHeard.clear();
        SetColorPickerDialogOpener(CcOpenPicker);
        const uint8_t fg[4] = {200, 100, 50, 9}, bg[4] = {255, 255, 255, 0};
        CcSetColours(fg, bg);
        const uint8_t fgCmyk[4] = {0, 0, 0, 255}, bgCmyk[4] = {0, 0, 0, 0};
        SetForegroundCmyk(fgCmyk);
        SetBackgroundCmyk(bgCmyk);
    }
    void TearDown() override
    {
        SetColorPickerDialogOpener(nullptr);
        for (ImageWindowRecord* record : records_)
            FreeImageWindowRecord(record);
        ResetImageWindowTable();
        ResetCurrentColorStateForTests();
        screen_.Close();
    }
    // An open image window of the depth, made the active one.
    void OpenImageWindow(int16_t depth)
    {
        images_.emplace_back();
        images_.back().depth = depth;
        ImageWindowRecord* record = AllocateImageWindowRecord();
        ASSERT_NE(record, nullptr);
        record->image = &images_.back();
        records_.push_back(record);
        SetActiveImageWindow(record);
    }
    COLORREF At(int x, int y) const { return vl::test::WindowPixel(window_, x, y); }

    vl::test::EngineScreen screen_;
    HWND window_ = nullptr;
    std::list<ImageDescriptorRecord> images_;
    std::vector<ImageWindowRecord*> records_;
};

// A cancelled pick leaves the colours, the picker colour, the caller's
// variables and the listeners as they were.
TEST_F(CurrentColorsTest, ACancelledPickChangesNothing)
{
    CcListener listener(1);
    SyncPickerColorFromForeground();
    const PickerColorRecord before = PickerColorState();
    uint8_t rgb[4] = {1, 2, 3, 4}, cmyk[4] = {5, 6, 7, 8};
    EXPECT_EQ(RunColorPicker(rgb, cmyk, CcNoteCallback, 1, window_), 1);
    EXPECT_EQ(g_ccPicker.owner, window_);
    EXPECT_EQ(g_ccPicker.showCmyk, 0);
    ASSERT_NE(g_ccPicker.completed, nullptr);
    const uint8_t chosen[4] = {90, 80, 70, 0}, chosenCmyk[4] = {10, 20, 30, 40};
    g_ccPicker.completed(chosen, chosenCmyk, 0, 1);
    EXPECT_EQ(CcBytes(GetForegroundColor()), (std::vector<uint8_t>{200, 100, 50, 9}));
    EXPECT_EQ(CcBytes(GetBackgroundColor()), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(CcBytes(rgb), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(CcBytes(cmyk), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(std::memcmp(&PickerColorState(), &before, sizeof before), 0);
    EXPECT_TRUE(g_ccCallbacks.empty());
    EXPECT_TRUE(g_ccHeard.empty());
}

// An accepted pick of the background replaces the background and the
// caller's variables, tells the listeners and calls back; the picker colour
// then holds the foreground again, with its HSB and CMYK forms.
TEST_F(CurrentColorsTest, AnAcceptedBackgroundPickLeavesThePickerOnTheForeground)
{
    CcListener listener(1);
    uint8_t rgb[4] = {255, 255, 255, 0}, cmyk[4] = {};
    ASSERT_EQ(RunColorPicker(rgb, cmyk, CcNoteCallback, 0, nullptr), 1);
    const uint8_t chosen[4] = {10, 20, 30, 0}, chosenCmyk[4] = {245, 235, 225, 0};
    g_ccPicker.completed(chosen, chosenCmyk, 1, 1);
    EXPECT_EQ(CcBytes(GetBackgroundColor()), CcBytes(chosen));
    EXPECT_EQ(CcBytes(GetBackgroundCmyk()), CcBytes(chosenCmyk));
    EXPECT_EQ(CcBytes(GetForegroundColor()), (std::vector<uint8_t>{200, 100, 50, 9}));
    EXPECT_EQ(CcBytes(rgb), CcBytes(chosen));
    EXPECT_EQ(CcBytes(cmyk), CcBytes(chosenCmyk));
    ASSERT_EQ(g_ccCallbacks.size(), 1u);
    EXPECT_EQ(g_ccCallbacks[0], (std::vector<uint8_t>{10, 20, 30, 0, 245, 235, 225, 0}));
    EXPECT_EQ(g_ccHeard, std::vector<int>{1});
    const PickerColorRecord& picked = PickerColorState();
    EXPECT_EQ(picked.red, 200);
    EXPECT_EQ(picked.green, 100);
    EXPECT_EQ(picked.blue, 50);
    EXPECT_EQ(picked.hue, 20);
    EXPECT_EQ(picked.saturation, 75);
    EXPECT_EQ(picked.brightness, 78);
    // Without print settings CMYK is the complement with no black; it is
    // also stored as the foreground CMYK.
    EXPECT_EQ(picked.cyan, 55);
    EXPECT_EQ(picked.magenta, 155);
    EXPECT_EQ(picked.yellow, 205);
    EXPECT_EQ(CcBytes(GetForegroundCmyk()), (std::vector<uint8_t>{55, 155, 205, 0}));
}

// Without a picker dialog nothing comes up and the answer says so.
TEST_F(CurrentColorsTest, WithoutAPickerDialogThePickDoesNotOpen)
{
    SetColorPickerDialogOpener(nullptr);
    uint8_t rgb[4] = {}, cmyk[4] = {};
    EXPECT_EQ(RunColorPicker(rgb, cmyk, CcNoteCallback, 1, nullptr), 0);
}

// Listeners hear in the order they registered, and a destroyed one no more.
TEST_F(CurrentColorsTest, ListenersAreToldInRegistrationOrder)
{
    CcListener first(1);
    auto second = std::make_unique<CcListener>(2);
    CcListener third(3);
    EXPECT_EQ(first.GetColorListenerList(), GetColorListenerList());
    CurrentColorsChanged();
    EXPECT_EQ(g_ccHeard, (std::vector<int>{1, 2, 3}));
    second.reset();
    g_ccHeard.clear();
    NotifyColorListeners(0);
    EXPECT_EQ(g_ccHeard, (std::vector<int>{1, 3}));
}

// With a 32-bit active image the picker shows CMYK, and after every change
// the RGB colours are the conversions of the CMYK ones; with another image
// the RGB colours stay.
TEST_F(CurrentColorsTest, AFourChannelImageMakesTheRgbColoursFollowTheCmykOnes)
{
    const uint8_t fgCmyk[4] = {0, 255, 255, 0}, bgCmyk[4] = {0, 0, 0, 55};
    SetForegroundCmyk(fgCmyk);
    SetBackgroundCmyk(bgCmyk);
    OpenImageWindow(24);
    CurrentColorsChanged();
    EXPECT_EQ(CcBytes(GetForegroundColor()), (std::vector<uint8_t>{200, 100, 50, 9}));
    uint8_t rgb[4] = {}, cmyk[4] = {};
    RunColorPicker(rgb, cmyk, nullptr, 1, nullptr);
    EXPECT_EQ(g_ccPicker.showCmyk, 0);

    SetForegroundCmyk(fgCmyk);
    OpenImageWindow(32);
    RunColorPicker(rgb, cmyk, nullptr, 1, nullptr);
    EXPECT_EQ(g_ccPicker.showCmyk, 1);
    CurrentColorsChanged();
    EXPECT_EQ(CcBytes(GetForegroundColor()), (std::vector<uint8_t>{255, 0, 0, 9}));
    EXPECT_EQ(CcBytes(GetBackgroundColor()), (std::vector<uint8_t>{200, 200, 200, 0}));
    // An accepted pick comes back the same way.
    const uint8_t chosen[4] = {0, 0, 0, 0}, chosenCmyk[4] = {255, 0, 255, 0};
    g_ccPicker.completed(chosen, chosenCmyk, 1, 1);
    EXPECT_EQ(CcBytes(GetForegroundColor()), (std::vector<uint8_t>{0, 255, 0, 0}));
}

// The swatch: 12-pixel squares for a rectangle 18 pixels wide, 32-pixel
// squares from 19; the background square framed in black, overlapped at
// its lower-right quarter by the framed foreground square.
TEST_F(CurrentColorsTest, TheSwatchSquaresFollowTheRectangleWidth)
{
    const uint8_t fg[4] = {255, 0, 0, 0}, bg[4] = {0, 0, 255, 0};
    CcSetColours(fg, bg);
    struct Case {
        int16_t width;
        int side;
    };
    for (const Case& c : {Case{18, 12}, Case{19, 32}, Case{48, 32}}) {
        SCOPED_TRACE(c.width);
        const int left = 20, top = 20, s = c.side, h = s / 2;
        RECT all{0, 0, 300, 200};
        HDC dc = GetDC(window_);
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window_, dc);
        DrawCurrentColorsSwatch(window_, ShortRect(left, top, static_cast<int16_t>(left + c.width), top + 60), fg);
        EXPECT_EQ(At(left, top), kCcBlack);
        EXPECT_EQ(At(left + 1, top + 1), RGB(0, 0, 255));
        EXPECT_EQ(At(left + s - 2, top + 1), RGB(0, 0, 255));
        EXPECT_EQ(At(left + s - 1, top + 1), kCcBlack);   // the background's right edge
        EXPECT_EQ(At(left + 1, top + s - 1), kCcBlack);   // and its bottom edge
        EXPECT_EQ(At(left + h, top + h), kCcBlack);       // the foreground's corner
        EXPECT_EQ(At(left + h + 1, top + h + 1), RGB(255, 0, 0));
        EXPECT_EQ(At(left + h + s - 2, top + h + s - 2), RGB(255, 0, 0));
        EXPECT_EQ(At(left + h + s - 1, top + h + s - 2), kCcBlack);
        EXPECT_EQ(At(left + h + s - 2, top + h + s - 1), kCcBlack);
        EXPECT_EQ(At(left + h + s, top + h + 2), RGB(255, 255, 255)); // nothing past 1.5 squares
        EXPECT_EQ(At(left + 2, top + s), RGB(255, 255, 255));
    }
}

// Registered swatch windows get squares of 48 or 18 and are drawn by
// RedrawColorSwatches; four slots, the fifth is not taken.
TEST_F(CurrentColorsTest, RegisteredSwatchWindowsAreRedrawn)
{
    HDC dc = GetDC(window_);
    RECT all{0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window_, dc);
    RedrawColorSwatches(); // none registered: nothing drawn
    EXPECT_EQ(At(10, 10), RGB(255, 255, 255));
    ShortRect wide(10, 10, 70, 30), narrow(100, 10, 110, 15);
    RegisterColorSwatchWindow(window_, &wide);
    RegisterColorSwatchWindow(window_, &narrow);
    EXPECT_TRUE(wide.Equals(ShortRect(10, 10, 58, 58)));
    EXPECT_TRUE(narrow.Equals(ShortRect(100, 10, 118, 28)));
    ShortRect third(150, 10, 160, 20), fourth(180, 10, 190, 20), fifth(220, 10, 230, 20);
    RegisterColorSwatchWindow(window_, &third);
    RegisterColorSwatchWindow(window_, &fourth);
    RegisterColorSwatchWindow(window_, &fifth);
    EXPECT_TRUE(fifth.Equals(ShortRect(220, 10, 230, 20)));
    RedrawColorSwatches();
    EXPECT_EQ(At(10, 10), kCcBlack);
    EXPECT_EQ(At(11, 11), RGB(255, 255, 255)); // the background colour
    EXPECT_EQ(At(10 + 16 + 5, 10 + 16 + 5), RGB(200, 100, 50));
    EXPECT_EQ(At(100 + 6 + 3, 10 + 6 + 3), RGB(200, 100, 50));
    EXPECT_EQ(At(180, 10), kCcBlack);
    EXPECT_EQ(At(220, 10), RGB(255, 255, 255));
}

// The nearest entry by squared distance; the first of equal ones; 0 for an
// empty copy.
TEST_F(CurrentColorsTest, TheNearestEntryIsTheFirstOfTheClosest)
{
    const uint8_t grey[3] = {100, 100, 100};
    EXPECT_EQ(FindNearestColor(grey), 0);
    ImagePalette palette;
    const uint8_t entries[5][3] = {{0, 0, 0}, {90, 90, 90}, {110, 110, 110}, {90, 90, 90}, {100, 100, 100}};
    std::memcpy(palette.entries, entries, sizeof entries);
    palette.count = 4;
    SetImagePaletteCopy(palette);
    EXPECT_EQ(FindNearestColor(grey), 1); // 1 and 2 and 3 are as near: the first wins
    palette.count = 5;
    SetImagePaletteCopy(palette);
    EXPECT_EQ(FindNearestColor(grey), 4);
    const uint8_t dark[3] = {89, 90, 91};
    EXPECT_EQ(FindNearestColor(dark), 1);
    EXPECT_EQ(GetImagePaletteCopyCount(), 5);
}

} // namespace
