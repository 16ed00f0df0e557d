// The floating colour palette on real windows of the headless screen, with
// the program's own template: its start state, the cells as drawn, picks by
// mouse, the adaptation to grey, indexed and full-colour windows, the entry
// copies, its place and the position written at shut-down.
#include "tools/ColorPaletteWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineScreen.h"
#include "model/ColorPaletteEntries.h"
#include "model/ColorPaletteSync.h"
#include "model/HsbColor.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SettingsHome.h"
#include "prefs/PreferencesBlock.h"
#include "services/WindowHelpers.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentColors.h"
#include "tools/ToolWindows.h"

namespace {

using vl::platform::MouseButton;

std::vector<uint8_t> PalBytes(const uint8_t* p, int n = 4) { return std::vector<uint8_t>(p, p + n); }

uint8_t g_palPicked[4] = {};
int g_palPickerRuns = 0;
std::vector<uint8_t> g_palStartCmyk;

int16_t PalPickerStandIn(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground, HWND)
{
    ++g_palPickerRuns;
    EXPECT_EQ(isForeground, 1);
    g_palStartCmyk.assign(cmyk, cmyk + 4);
    std::memcpy(rgb, g_palPicked, 4);
    if (callback != nullptr)
        callback(rgb, cmyk);
    return 1;
}

// A picker the user cancels: the caller's variables stay and the callback
// is not called.
int16_t PalCancellingPicker(uint8_t*, uint8_t*, ColorPickerCallback, int32_t, HWND)
{
    ++g_palPickerRuns;
    return 1;
}

int g_palTextCalls = 0;
void PalCountTextCall(int32_t) { ++g_palTextCalls; }

struct PalListener : ColorChangeLink {
    void OnColorsChanged(int32_t) override { ++heard; }
    int heard = 0;
};

class ColorPaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageRegistry();
        ResetImageWindowTable();
        ResetCurrentColorStateForTests();
        ASSERT_TRUE(screen_.Open());
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        g_palPickerRuns = 0;
        PreferencesBlock* prefs = GetPreferences();
        prefs->windowSwitches = 59; // the default: the palette's bit set
        prefs->colorPaletteX = 200;
        prefs->colorPaletteY = 400;
        const uint8_t fg[4] = {0, 0, 0, 0}, bg[4] = {255, 255, 255, 0};
        SetForegroundColor(fg);
        SetBackgroundColor(bg);
        CreateColorPaletteWindow(0);
        ASSERT_TRUE(ColorPaletteExists());
        window_ = GetColorPaletteWindow();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        SetColorPickerForTests(nullptr);
        DestroyColorPaletteForTests();
        for (ImageWindowRecord* record : records_)
            FreeImageWindowRecord(record);
        ResetImageWindowTable();
        ResetCurrentColorStateForTests();
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        screen_.Close();
    }
    void Show()
    {
        GetPreferences()->windowSwitches |= 1u << 3;
        ShowColorPalette();
        ui_.PumpUntilIdle();
        ASSERT_TRUE(IsWindowVisible(window_));
    }
    // The centre of a cell in the window's client coordinates.
    POINT CellCentre(int cell) const
    {
        const ShortRect grid = GetColorPaletteGridRect();
        const int size = GetColorPaletteCellSize();
        return POINT{grid.left + (cell % 32) * size + size / 2, grid.top + (cell / 32) * size + size / 2};
    }
    COLORREF CellPixel(int cell) const
    {
        const POINT p = CellCentre(cell);
        return vl::test::WindowPixel(window_, p.x, p.y);
    }
    void ClickCell(int cell, MouseButton button = MouseButton::Left)
    {
        const POINT p = CellCentre(cell);
        ui_.Click(window_, p.x, p.y, button);
        ui_.PumpUntilIdle();
    }
    // An image window of the depth and type, made the one the palettes
    // follow.
    ImageWindowRecord* Follow(int16_t depth, int16_t type, uint16_t viewMask = 0x87, int paletteCount = 0)
    {
        images_.emplace_back();
        ImageDescriptorRecord& image = images_.back();
        image.depth = depth;
        image.type = type;
        image.palette.count = static_cast<uint16_t>(paletteCount);
        for (int i = 0; i < paletteCount; ++i) {
            image.palette.entries[i][0] = static_cast<uint8_t>(i * 16);
            image.palette.entries[i][1] = static_cast<uint8_t>(255 - i * 16);
            image.palette.entries[i][2] = 40;
        }
        ImageWindowRecord* record = AllocateImageWindowRecord();
        EXPECT_NE(record, nullptr);
        record->image = &image;
        record->viewMask = viewMask;
        records_.push_back(record);
        SetActiveImageWindow(record);
        SyncColorPalettesWithImage(record);
        ui_.PumpUntilIdle();
        return record;
    }

    vl::test::EngineScreen screen_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    HWND window_ = nullptr;
    std::list<ImageDescriptorRecord> images_;
    std::vector<ImageWindowRecord*> records_;
};

// After start-up the palette is hidden with its flag clear, so the first
// command shows it; its cells hold the colour cube with its ramps; the
// recorded cells are 0 and 215; the window is sized to the grid.
TEST_F(ColorPaletteWindowTest, StartsHiddenWithTheColourCube)
{
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_EQ(GetPreferences()->windowSwitches & (1u << 3), 0u);
    EXPECT_EQ(GetColorPaletteMode(), kColorPaletteRgb);
    EXPECT_EQ(GetPaletteForegroundIndex(), 0);
    EXPECT_EQ(GetPaletteBackgroundIndex(), 215);
    const uint8_t* cells = GetColorPaletteTable(0);
    struct Case {
        int cell;
        std::array<uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},       {215, {255, 255, 255}}, {5, {0, 0, 255}},     {36 * 3 + 6 * 2 + 1, {153, 102, 51}},
        {216, {17, 17, 17}},  {225, {238, 238, 238}}, {226, {0, 0, 17}},    {236, {0, 17, 0}},
        {246, {17, 0, 0}},    {255, {238, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PalBytes(cells + c.cell * 4, 3), PalBytes(c.rgb.data(), 3)) << c.cell;
    RECT client{};
    GetClientRect(window_, &client);
    const ShortRect grid = GetColorPaletteGridRect();
    EXPECT_EQ(client.right, grid.right + 4);
    EXPECT_EQ(client.bottom, grid.bottom + 14);
    EXPECT_EQ(grid.right - grid.left, 32 * GetColorPaletteCellSize());
    EXPECT_GE(GetColorPaletteCellSize(), 6);

    // The first toggle of the command shows it.
    GetPreferences()->windowSwitches ^= 1u << 3;
    ShowColorPalette();
    EXPECT_TRUE(IsWindowVisible(window_));
    // The close box hides it again and clears the flag.
    SendMessage(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window_));
    EXPECT_EQ(GetPreferences()->windowSwitches & (1u << 3), 0u);
    EXPECT_TRUE(ColorPaletteExists());
}

// Shown, the cells are drawn in their colours with black lines between
// them, and the swatch shows the current colours.
TEST_F(ColorPaletteWindowTest, TheCellsAndTheSwatchAreDrawn)
{
    Show();
    for (int cell : {0, 5, 31, 32, 100, 215, 255}) {
        const uint8_t* e = GetColorPaletteTable(0) + cell * 4;
        EXPECT_EQ(CellPixel(cell), RGB(e[0], e[1], e[2])) << cell;
    }
    const ShortRect grid = GetColorPaletteGridRect();
    const int size = GetColorPaletteCellSize();
    EXPECT_EQ(vl::test::WindowPixel(window_, grid.left + size, grid.top + 2), RGB(0, 0, 0));
    EXPECT_EQ(vl::test::WindowPixel(window_, grid.left + 32 * size, grid.top + 2), RGB(0, 0, 0));
    EXPECT_EQ(vl::test::WindowPixel(window_, grid.left + 2, grid.top + size), RGB(0, 0, 0));
    const ShortRect swatch = GetColorPaletteSwatchRect();
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left, swatch.top), RGB(0, 0, 0));
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 4, swatch.top + 4), RGB(255, 255, 255));
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 16 + 20, swatch.top + 16 + 20), RGB(0, 0, 0));
}

// Left click: foreground; right click and Ctrl with the left button:
// background; Shift: no current colour changes. The swatch follows.
TEST_F(ColorPaletteWindowTest, ClicksPickTheForegroundOrTheBackground)
{
    struct Counter : ColorChangeLink {
        int told = 0;
        void OnColorsChanged(int32_t) override { ++told; }
    } listener;
    Show();
    ClickCell(5);
    EXPECT_EQ(listener.told, 1) << "what shows the current colours is told of a pick";
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(GetPaletteForegroundIndex(), 5);
    EXPECT_EQ(PickerColorState().blue, 255);
    EXPECT_EQ(PickerColorState().hue, 241);
    const ShortRect swatch = GetColorPaletteSwatchRect();
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 16 + 20, swatch.top + 16 + 20), RGB(0, 0, 255));

    // A grey picture would paint with the picked colour's grey.
    EXPECT_EQ(GetForegroundIndex(), 29 * 255 / 256);
    ClickCell(30, MouseButton::Right);
    const uint8_t* cube = GetColorPaletteTable(1);
    EXPECT_EQ(PalBytes(GetBackgroundColor(), 3), PalBytes(cube + 30 * 4, 3));
    EXPECT_EQ(GetBackgroundIndex(), (77 * cube[30 * 4] + 150 * cube[30 * 4 + 1] + 29 * cube[30 * 4 + 2]) / 256);
    EXPECT_EQ(GetPaletteBackgroundIndex(), 30);
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 4, swatch.top + 4),
              RGB(cube[30 * 4], cube[30 * 4 + 1], cube[30 * 4 + 2]));

    ui_.KeyDown(VK_CONTROL);
    ClickCell(40);
    ui_.KeyUp(VK_CONTROL);
    EXPECT_EQ(PalBytes(GetBackgroundColor(), 3), PalBytes(cube + 40 * 4, 3));
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{0, 0, 255}));

    ui_.KeyDown(VK_SHIFT);
    ClickCell(100);
    ClickCell(101, MouseButton::Right);
    ui_.KeyUp(VK_SHIFT);
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(PalBytes(GetBackgroundColor(), 3), PalBytes(cube + 40 * 4, 3));
    EXPECT_EQ(GetPaletteForegroundIndex(), 5);
}

// A background set from a cell, a grey cell or a snap to an indexed
// picture's palette brings its CMYK form along, so that a CMYK picture,
// which takes the current colours from their CMYK forms, keeps it.
TEST_F(ColorPaletteWindowTest, ABackgroundPickedOrSnappedBringsItsCmykForm)
{
    const auto expectFormFollows = [](const char* how) {
        const uint8_t* colour = GetBackgroundColor();
        uint8_t form[4];
        CmykFromRgb(colour[0], colour[1], colour[2], &form[0], &form[1], &form[2], &form[3]);
        EXPECT_EQ(PalBytes(GetBackgroundCmyk()), PalBytes(form)) << how;
    };
    const uint8_t stale[4] = {0, 255, 255, 0};
    Show();
    SetBackgroundCmyk(stale);
    ClickCell(30, MouseButton::Right);
    ASSERT_EQ(GetPaletteBackgroundIndex(), 30);
    expectFormFollows("cell");

    Follow(8, kImageTypeGrey);
    SetBackgroundCmyk(stale);
    ClickCell(33, MouseButton::Right);
    ASSERT_EQ(GetBackgroundIndex(), 33);
    expectFormFollows("grey cell");

    SetBackgroundCmyk(stale);
    Follow(8, kImageTypeIndexed, 0x81, 16);
    ASSERT_EQ(GetColorPaletteMode(), kColorPaletteIndexed);
    expectFormFollows("snap");
}

// A click on the swatch opens the picker on the foreground and takes what
// it gives as the foreground.
TEST_F(ColorPaletteWindowTest, TheSwatchOpensThePickerOnTheForeground)
{
    Show();
    SetColorPickerForTests(PalPickerStandIn);
    const uint8_t picked[4] = {12, 34, 56, 0};
    std::memcpy(g_palPicked, picked, 4);
    // The CMYK form too: a CMYK picture opens the picker on it.
    const uint8_t foregroundCmyk[4] = {11, 22, 33, 44};
    SetForegroundCmyk(foregroundCmyk);
    const ShortRect swatch = GetColorPaletteSwatchRect();
    ui_.Click(window_, swatch.left + 30, swatch.top + 30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_palPickerRuns, 1);
    EXPECT_EQ(g_palStartCmyk, (std::vector<uint8_t>{11, 22, 33, 44}));
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), PalBytes(picked, 3));
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 16 + 20, swatch.top + 16 + 20), RGB(12, 34, 56));
}

// Cancel in the picker opened from the swatch changes nothing: not the
// current colours, the colour being picked, the selected text box's
// colours (told through the text calls) or the listeners; OK still reaches
// all of them.
TEST_F(ColorPaletteWindowTest, CancelInThePickerFromTheSwatchChangesNothing)
{
    Show();
    CurrentColorTextCalls calls;
    calls.setTextColorFromCurrent = PalCountTextCall;
    calls.setTextSecondColorFromCurrent = PalCountTextCall;
    calls.setTextThirdColorFromCurrent = PalCountTextCall;
    SetCurrentColorTextCalls(calls);
    g_palTextCalls = 0;
    PalListener listener;
    const uint8_t foreground[4] = {200, 100, 50, 0};
    SetForegroundColor(foreground);
    const uint8_t foregroundCmyk[4] = {11, 22, 33, 44};
    SetForegroundCmyk(foregroundCmyk);
    PickerColorRecord& state = PickerColorState();
    state = PickerColorRecord{};
    state.red = 1;
    state.hue = 7;
    const ShortRect swatch = GetColorPaletteSwatchRect();

    SetColorPickerForTests(PalCancellingPicker);
    ui_.Click(window_, swatch.left + 20, swatch.top + 20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_palPickerRuns, 1);
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), PalBytes(foreground, 3));
    EXPECT_EQ(PalBytes(GetForegroundCmyk()), PalBytes(foregroundCmyk));
    EXPECT_EQ(PickerColorState().red, 1);
    EXPECT_EQ(PickerColorState().hue, 7);
    EXPECT_EQ(g_palTextCalls, 0);
    EXPECT_EQ(listener.heard, 0);

    SetColorPickerForTests(PalPickerStandIn);
    const uint8_t picked[4] = {12, 34, 56, 0};
    std::memcpy(g_palPicked, picked, 4);
    // Far enough from the first click not to make a double click of it.
    ui_.Click(window_, swatch.left + 40, swatch.top + 40);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_palPickerRuns, 2);
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), PalBytes(picked, 3));
    EXPECT_EQ(PickerColorState().red, 12);
    EXPECT_EQ(g_palTextCalls, 3);
    EXPECT_EQ(listener.heard, 1);
    SetCurrentColorTextCalls(CurrentColorTextCalls{});
}

// A 16-colour indexed image shows its colours and white after them, and
// the current colours snap to the nearest of them; a grey image shows the
// ramp, where clicks set the indices and the swatch opens nothing; back on
// a full-colour window, entries set while in RGB come back.
TEST_F(ColorPaletteWindowTest, TheCellsFollowTheActiveWindow)
{
    Show();
    std::vector<uint8_t> set(256 * 4);
    for (int i = 0; i < 256; ++i) {
        set[i * 4] = static_cast<uint8_t>(i);
        set[i * 4 + 1] = 7;
        set[i * 4 + 2] = static_cast<uint8_t>(255 - i);
    }
    EXPECT_EQ(SetColorPaletteEntries(set.data(), 256), 256);
    EXPECT_EQ(CellPixel(3), RGB(3, 7, 252));

    const uint8_t fg[4] = {30, 230, 45, 0}, bg[4] = {250, 0, 30, 0};
    SetForegroundColor(fg);
    SetBackgroundColor(bg);
    Follow(8, kImageTypeIndexed, 0x81, 16);
    EXPECT_EQ(GetColorPaletteMode(), kColorPaletteIndexed);
    EXPECT_EQ(GetColorPaletteViewMode(), 1);
    for (int cell = 0; cell < 16; ++cell)
        EXPECT_EQ(CellPixel(cell), RGB(cell * 16, 255 - cell * 16, 40)) << cell;
    EXPECT_EQ(CellPixel(16), RGB(255, 255, 255));
    EXPECT_EQ(CellPixel(255), RGB(255, 255, 255));
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{32, 223, 40}));
    EXPECT_EQ(PalBytes(GetBackgroundColor(), 3), (std::vector<uint8_t>{240, 15, 40}));

    Follow(8, kImageTypeGrey, 0x81);
    EXPECT_EQ(GetColorPaletteMode(), kColorPaletteGrey);
    EXPECT_EQ(CellPixel(100), RGB(100, 100, 100));
    ClickCell(100);
    EXPECT_EQ(GetForegroundIndex(), 100);
    ClickCell(7, MouseButton::Right);
    EXPECT_EQ(GetBackgroundIndex(), 7);
    // What shows the current colours (the tools page) shows the greys picked.
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{100, 100, 100}));
    EXPECT_EQ(PalBytes(GetBackgroundColor(), 3), (std::vector<uint8_t>{7, 7, 7}));
    SetColorPickerForTests(PalPickerStandIn);
    const ShortRect swatch = GetColorPaletteSwatchRect();
    ui_.Click(window_, swatch.left + 30, swatch.top + 30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_palPickerRuns, 0);
    EXPECT_EQ(vl::test::WindowPixel(window_, swatch.left + 16 + 20, swatch.top + 16 + 20), RGB(100, 100, 100));

    // A deep image viewed through one channel shows as grey too.
    Follow(24, kImageTypeRgb, 0x81);
    EXPECT_EQ(GetColorPaletteMode(), kColorPaletteGrey);
    Follow(24, kImageTypeRgb, 0x87);
    EXPECT_EQ(GetColorPaletteMode(), kColorPaletteRgb);
    EXPECT_EQ(GetColorPaletteViewMode(), 0);
    EXPECT_EQ(CellPixel(3), RGB(3, 7, 252));
}

// With the palette hidden, the colours snapped to an indexed picture's
// palette show at once in every current-colour swatch, not only when the
// palette is next painted; the listeners (the tools page's colour cell) are
// told, once, and not when the colours stay as they were.
TEST_F(ColorPaletteWindowTest, SnappedColoursShowInTheSwatchesAtOnce)
{
    ASSERT_FALSE(IsWindowVisible(window_));
    PalListener listener;
    HWND page = vl::test::MakeOwnerWindow("Swatch", 10, 10, 120, 120);
    ASSERT_NE(page, nullptr);
    ShortRect rect{10, 10, 60, 60};
    RegisterColorSwatchWindow(page, &rect);
    const uint8_t red[4] = {255, 0, 0, 0};
    SetForegroundColor(red);
    RedrawColorSwatches();
    // The foreground is the lower-right quarter of the 32-pixel swatch.
    const int x = rect.left + 24, y = rect.top + 24;
    EXPECT_EQ(vl::test::WindowPixel(page, x, y), RGB(255, 0, 0));

    Follow(8, kImageTypeIndexed, 0x81, 16);
    EXPECT_EQ(PalBytes(GetForegroundColor(), 3), (std::vector<uint8_t>{240, 15, 40}));
    EXPECT_EQ(vl::test::WindowPixel(page, x, y), RGB(240, 15, 40));
    EXPECT_EQ(listener.heard, 1);
    // Colours already in the palette do not move: nobody is told.
    Follow(8, kImageTypeIndexed, 0x81, 16);
    EXPECT_EQ(listener.heard, 1);
    ResetColorSwatchWindows();
    DestroyWindow(page);
}

// Entries read past 256 come out white; a short write whitens the rest.
TEST_F(ColorPaletteWindowTest, EntryCopiesStopAt256)
{
    std::vector<uint8_t> out(300 * 4, 9);
    EXPECT_EQ(GetColorPaletteEntries(out.data(), 300), 256);
    EXPECT_EQ(PalBytes(out.data() + 215 * 4, 3), (std::vector<uint8_t>{255, 255, 255}));
    for (int i = 256; i < 300; ++i) {
        EXPECT_EQ(PalBytes(out.data() + i * 4, 3), (std::vector<uint8_t>{255, 255, 255})) << i;
        EXPECT_EQ(out[i * 4 + 3], 9) << i;
    }
    EXPECT_EQ(GetColorPaletteEntries(nullptr, 10), 0);
    const std::vector<uint8_t> two = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(SetColorPaletteEntries(two.data(), 2), 2);
    GetColorPaletteEntries(out.data(), 256);
    EXPECT_EQ(PalBytes(out.data() + 4, 3), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(PalBytes(out.data() + 2 * 4, 3), (std::vector<uint8_t>{255, 255, 255}));
    // In RGB the cube takes them, so they survive another mode.
    EXPECT_EQ(PalBytes(GetColorPaletteTable(1) + 4, 3), (std::vector<uint8_t>{4, 5, 6}));
}

// With no stored place the palette goes 2 pixels in from the left of the
// main window's client area with its bottom 24 pixels above the client
// area's bottom, kept on the screen.
TEST_F(ColorPaletteWindowTest, WithoutAStoredPlaceItGoesToTheLowerLeftOfTheMainWindow)
{
    RECT frame{};
    GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HWND owner = host_->Owner();
    struct Case {
        int ownerX, ownerY;
    };
    for (const Case& c : {Case{20, 20}, Case{100, 600}}) {
        SetWindowPos(owner, nullptr, c.ownerX, c.ownerY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetPreferences()->colorPaletteX = 0;
        PlaceColorPalette();
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        RECT client{};
        GetClientRect(owner, &client);
        ShortRect screen;
        GetScreenRectWithoutTaskbar(&screen);
        const int expectLeft = origin.x + 2;
        const int expectTop = std::min<int>(origin.y + client.bottom - height - 24, screen.bottom + 1 - height);
        RECT placed{};
        GetWindowRect(window_, &placed);
        EXPECT_EQ(placed.left, expectLeft) << c.ownerY;
        EXPECT_EQ(placed.top, expectTop) << c.ownerY;
        EXPECT_EQ(GetPreferences()->colorPaletteX, placed.left);
        EXPECT_EQ(GetPreferences()->colorPaletteY, placed.top);
        EXPECT_LE(placed.top + height, 768);
        (void)width;
    }
}

// The stored place is taken in the main window's client area only until the
// palette was placed: placing it again (the command that brings the
// floating windows back) leaves a palette that is on the screen where it
// is, wherever the user put it.
TEST_F(ColorPaletteWindowTest, PlacingAgainLeavesAPaletteOnTheScreenWhereItIs)
{
    HWND owner = host_->Owner();
    SetWindowPos(owner, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    ASSERT_TRUE(origin.x != 0 || origin.y != 0);
    Show();
    RECT first{};
    GetWindowRect(window_, &first);
    EXPECT_EQ(first.left, origin.x + 200);
    EXPECT_EQ(first.top, origin.y + 400);
    for (int i = 0; i < 3; ++i) {
        PlaceColorPalette();
        ui_.PumpUntilIdle();
        RECT again{};
        GetWindowRect(window_, &again);
        EXPECT_EQ(again.left, first.left) << i;
        EXPECT_EQ(again.top, first.top) << i;
    }
    // Where the user drags it, it stays; hiding and showing keeps it too.
    SetWindowPos(window_, nullptr, 300, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceColorPalette();
    GetPreferences()->windowSwitches &= ~(1u << 3);
    ShowColorPalette();
    Show();
    RECT moved{};
    GetWindowRect(window_, &moved);
    EXPECT_EQ(moved.left, 300);
    EXPECT_EQ(moved.top, 150);
    EXPECT_EQ(GetPreferences()->colorPaletteX, 300);
    EXPECT_EQ(GetPreferences()->colorPaletteY, 150);
}

// At shut-down the visibility and the place are written as "1 120 340",
// and the palette is closed.
TEST_F(ColorPaletteWindowTest, ShutDownWritesThePlaceAndClosesThePalette)
{
    vl::test::SettingsHome home;
    CWinApp app("Velluna");
    Show();
    SetWindowPos(window_, nullptr, 120, 340, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(GetPreferences()->colorPaletteX, 120);
    EXPECT_EQ(GetPreferences()->colorPaletteY, 340);
    SavePalettePosition();
    EXPECT_FALSE(ColorPaletteExists());
    EXPECT_EQ(GetColorPaletteWindow(), nullptr);
    EXPECT_EQ(std::string(app.GetProfileString("Settings", "PalettePos", "").c_str()), "1 120 340");
    SavePalettePosition(); // nothing left to save
}

} // namespace
