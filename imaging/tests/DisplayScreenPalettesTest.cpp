// Screen capabilities, the display gamma and the engine palette of 8-bit
// screens: kinds, layouts, the device-index probe, previews and the
// palette-window table.
#include "DisplayTestScreen.h"

#include <cstring>
#include <vector>

#include "imaging/display/ScreenPaletteFill.h"
#include "imaging/image/ImageDescriptor.h"

#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Display.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "prefs/PreferencesBlock.h"

using displaytest::Screen;

namespace {

// Checks what the engine reports about emulated screens of 1 to 32 bits, and how it builds,
// installs and realises the palette of 8-bit ones. The palette tests pick a kind from an image
// window's view mask, image type and colour, install it in the engine palette, then realise that
// on the screen. Only after realising do they read the screen maps as device indices: a map turns
// an entry number into a device slot, and the slot's colour must equal the engine entry's. The
// palette state lives outside the Screen object, whose constructor initialises it and whose
// destructor frees it and initialises it again for a 32-bit screen.
PALETTEENTRY SystemEntry(HDC dc, int index)
{
    PALETTEENTRY e{};
    GetSystemPaletteEntries(dc, static_cast<UINT>(index), 1, &e);
    return e;
}

// Reads one entry of the engine's logical palette, by the number the screen maps are indexed with
// and not by device slot. A read that fails leaves the zeroed entry, which looks like black, so a
// comparison with black alone proves little.
PALETTEENTRY EngineEntry(int index)
{
    PALETTEENTRY e{};
    GetPaletteEntries(GetEnginePalette(), static_cast<UINT>(index), 1, &e);
    return e;
}

// Leaves peFlags out on purpose: an entry can carry PC_RESERVED during animation and still be the
// same colour.
bool SameColour(const PALETTEENTRY& a, const PALETTEENTRY& b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

TEST(DisplayScreen, DepthsColourCountsAndDefaultGamma)
{
    // The values the engine is expected to report for a screen made with `bits`. Depth and colour
    // count are separate columns because they do not follow from each other: 16 and 32 bits both
    // report 32767 colours.
    struct Case {
        int bits, depth, colours, palette, gamma;
    };
    // A 32-bit screen reports 24 bits a pixel, so it keeps identity gamma.
    const Case cases[] = {
        {1, 1, 2, 0, 0}, {4, 4, 16, 0, 0}, {8, 8, 256, 1, 140}, {16, 16, 32767, 0, 140}, {32, 32, 32767, 0, 0},
    };
    for (const Case& c : cases) {
        Screen screen(c.bits, 64, 48);
        EXPECT_EQ(GetScreenDepth(), c.depth) << c.bits;
        EXPECT_EQ(GetScreenColorCount(), c.colours) << c.bits;
        EXPECT_EQ(ScreenHasPalette(), c.palette) << c.bits;
        EXPECT_EQ(GetDisplayGamma(), c.gamma) << c.bits;
        EXPECT_EQ(GetScreenWidth(), 64);
        EXPECT_EQ(GetScreenHeight(), 48);
        EXPECT_EQ(IsSixteenColorScreen(), c.bits == 4);
        // hasPalette starts at -1, which is neither expected answer, so a call that left it alone
        // would fail the comparison even on screens without a palette.
        int w = 0, h = 0, bpp = 0, planes = 0, hasPalette = -1;
        ReadDisplayCapabilities(&w, &h, &bpp, &planes, &hasPalette);
        // This call gives 32 for a 16-bit screen, where GetScreenDepth gives 16; the two are not
        // interchangeable.
        EXPECT_EQ(bpp, c.bits >= 16 ? 32 : c.bits);
        EXPECT_EQ(planes, 1);
        EXPECT_EQ(hasPalette, c.palette);
    }
}

TEST(DisplayScreen, GammaTableOf140)
{
    Screen screen(32, 16, 16);
    SetDisplayGamma(140);
    EXPECT_EQ(GetDisplayGamma(), 140);
    EXPECT_EQ(GetPreferences()->displayGamma, 140); // kept in the preferences too
    uint8_t table[256];
    CopyDisplayGammaTable(table);
    const uint8_t head[] = {0, 7, 10, 13, 15};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table[i], head[i]) << i;
    EXPECT_EQ(table[254], 254);
    EXPECT_EQ(table[255], 255);
    // The table may flatten neighbouring tones into one but must not reverse them, or a smooth
    // gradient would show bands out of order.
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(table[i], table[i - 1]);
    EXPECT_GT(table[128], 128); // the gamma brightens the middle tones
    EXPECT_FALSE(DisplayGammaIsIdentity());
    // Back to the default: identity on this screen.
    SetDisplayGamma(0);
    EXPECT_EQ(GetPreferences()->displayGamma, 0);
    CopyDisplayGammaTable(table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
}

TEST(DisplayScreen, GammaBrightensTheThirtyTwoBitScreenOnlyWhenAsked)
{
    Screen screen(32, 8, 1);
    uint8_t rgb[3] = {1, 128, 255};
    DisplayRows rows;
    rows.width = 1;
    rows.rows = 1;
    rows.rowBytes = 3;
    rows.depth = 24;
    rows.pixels = rgb;
    ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
    EXPECT_EQ(screen.At(0, 0), RGB(1, 128, 255));
    // The first pixel was drawn with the identity table; the same row now goes to the next column
    // with gamma on, so the two pixels differ only by the table.
    SetDisplayGamma(140);
    ASSERT_EQ(screen.Draw(rows, 1, 0), 0);
    const uint8_t* g = DisplayGammaTable();
    EXPECT_EQ(screen.At(1, 0), RGB(g[1], g[128], g[255]));
}

TEST(DisplayScreen, FixedPaletteLayouts)
{
    Screen screen(8, 16, 16);
    // A palette is built as two 16-bit numbers, low byte first, the version 1 and the entry count,
    // then three bytes an entry. For 226 entries that makes 4 + 678 = 682 bytes.
    uint8_t cube[4 + 3 * 226];
    BuildFixedScreenPalette(cube, kPaletteKindCube);
    EXPECT_EQ(cube[0] | (cube[1] << 8), 1);
    EXPECT_EQ(cube[2] | (cube[3] << 8), 226);
    auto at = [](const uint8_t* p, int i, int c) { return p[4 + 3 * i + c]; };
    // The entry number is 36 x red + 6 x green + blue, with levels 0 to 5 in steps of 51. Entry 43
    // is 36 + 6 + 1, so it holds (51, 51, 51).
    for (int i = 0; i < 216; ++i) {
        EXPECT_EQ(at(cube, i, 0), (i / 36) * 51);
        EXPECT_EQ(at(cube, i, 1), (i / 6 % 6) * 51);
        EXPECT_EQ(at(cube, i, 2), (i % 6) * 51);
    }
    // The multiples of 17 that the cube lacks: 51, 102, 153 and 204 are left out because entries
    // 43, 86, 129 and 172 already hold them. Together they give 16 even greys from 0 to 255.
    const int greys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(at(cube, 216 + i, 0), greys[i]);

    ImageWindowRecord window;
    window.color = RGB(100, 0, 0);
    window.viewMask = 0x81;
    uint8_t tint[4 + 3 * 226];
    // Has to come before the tint palette is built, since the tint entries take their colour from
    // the window last chosen for.
    SelectScreenPaletteForImage(&window); // no image windows: the cube palette
    EXPECT_EQ(GetScreenPaletteKind(), kPaletteKindCube);
    BuildFixedScreenPalette(tint, kPaletteKindTint);
    // 125 cube entries, 64 greys and 32 tint steps make 221.
    EXPECT_EQ(tint[2] | (tint[3] << 8), 221);
    const int levels[5] = {0, 63, 127, 191, 255};
    // Five levels a channel make the entry number 25 x red + 5 x green + blue; entry 62 is 2 x 25
    // + 2 x 5 + 2, the middle grey (127, 127, 127).
    for (int i = 0; i < 125; ++i) {
        EXPECT_EQ(at(tint, i, 0), levels[i / 25]);
        EXPECT_EQ(at(tint, i, 1), levels[i / 5 % 5]);
        EXPECT_EQ(at(tint, i, 2), levels[i % 5]);
    }
    // The grey ramp starts with black at 125, and step n after it is 7 + 4 x (n - 1). Entry 127 is
    // step 2, so 11, and entry 188 is step 63, so 7 + 248 = 255.
    EXPECT_EQ(at(tint, 125, 0), 0);
    EXPECT_EQ(at(tint, 126, 0), 7);
    EXPECT_EQ(at(tint, 127, 1), 11);
    EXPECT_EQ(at(tint, 188, 2), 255);
    EXPECT_EQ(at(tint, 189, 0), 100); // the tint itself (the colour of the window chosen for)
    // The tint ramp adds the same steps to the window's colour: step 1 gives 100 + 7 and step 31,
    // the last, 100 + 127 = 227. Channels that are zero in the colour stay zero.
    EXPECT_EQ(at(tint, 190, 0), 107);
    EXPECT_EQ(at(tint, 220, 0), 227);
    EXPECT_EQ(at(tint, 220, 1), 0);
}

// The kind a window gets, on an 8-bit screen with image windows open.
class PaletteChoice : public ::testing::Test {
protected:
    Screen screen{8, 32, 32};
    ImageWindowRecord* window = nullptr;
    ImageDescriptorRecord image;
    // The record points at the fixture's own image and draws on the fixture's screen, so both have
    // to outlive it.
    void SetUp() override
    {
        window = AllocateImageWindowRecord();
        ASSERT_NE(window, nullptr);
        image.type = kImageTypeRgb;
        image.depth = 24;
        window->image = &image;
        window->dc = screen.dc;
    }
    void TearDown() override
    {
        // The image is a member of the fixture and not the record's to keep, so the record lets go
        // of it before it is freed.
        window->image = nullptr;
        FreeImageWindowRecord(window);
    }
};

TEST_F(PaletteChoice, KindsFollowTheViewedChannelsAndTheImageType)
{
    // The palette kind expected for a view mask and an image type. Neither decides alone: mask
    // 0x81 gives kind 1 for a grey image but kind 3 for an indexed one.
    struct Case {
        uint16_t viewMask;
        int16_t type;
        int kind;
    };
    const Case cases[] = {
        {0x87, kImageTypeRgb, 3},     {0x8F, kImageTypeFourChannel, 3}, {0x80, kImageTypeRgb, 1},
        {0x10, kImageTypeRgb, 1},     {0x20, kImageTypeRgb, 1},         {0x40, kImageTypeRgb, 1},
        {0x81, kImageTypeGrey, 1},    {0x81, kImageTypeIndexed, 3},     {0x1081, kImageTypeRgb, 1},
        {0x1287, kImageTypeGrey, 3},
    };
    for (const Case& c : cases) {
        window->viewMask = c.viewMask;
        image.type = c.type;
        SelectScreenPaletteForImage(window);
        EXPECT_EQ(GetScreenPaletteKind(), c.kind) << std::hex << c.viewMask << " type " << c.type;
        // Tag and level count have to change together with the kind: kind 3 goes with tag 1 and
        // six levels a channel, kind 1 with tag 0 and five.
        EXPECT_EQ(GetScreenPaletteTag(), c.kind == 3 ? 1 : 0);
        EXPECT_EQ(GetScreenMaps().levels, c.kind == 3 ? 6 : 5);
    }
}

TEST_F(PaletteChoice, RedChannelViewGetsARedRampAndAllChannelsTheCube)
{
    window->viewMask = 0x81;
    window->color = RGB(128, 0, 0);
    PrepareWindowPalette(window);
    ASSERT_EQ(GetScreenPaletteKind(), kPaletteKindTint);
    RealizeEnginePalette(window);
    const uint8_t* gamma = DisplayGammaTable();
    for (int i = 0; i < 32; ++i) {
        // The offset of ramp step i: 0, 7, 11 and so on up to 7 + 4 x 30 = 127. With a tint of 128
        // the last step reaches exactly 255, the end of the gamma table.
        int t = i == 0 ? 0 : 7 + 4 * (i - 1);
        PALETTEENTRY e = EngineEntry(189 + i);
        EXPECT_EQ(e.peRed, gamma[128 + t]) << i;
        EXPECT_EQ(e.peGreen, 0);
        EXPECT_EQ(e.peBlue, 0);
    }
    window->viewMask = 0x87;
    PrepareWindowPalette(window);
    EXPECT_EQ(GetScreenPaletteKind(), kPaletteKindCube);
    EXPECT_EQ(EngineEntry(215).peRed, 255);
    // Entry 221 is the sixth extra grey, 136, and the installed palette holds it after gamma.
    // White needs no lookup above, as the table keeps 255 at 255.
    EXPECT_EQ(EngineEntry(221).peRed, gamma[136]);
}

TEST_F(PaletteChoice, SecondWindowWithTheSameKindAndTintChangesNothing)
{
    window->viewMask = 0x87;
    window->color = RGB(255, 255, 255);
    PrepareWindowPalette(window);
    // Animation marks the entries PC_RESERVED, and installing a palette clears the mark. That
    // makes the flag of entry 10 a witness: as long as it stays set, nothing was installed since.
    BeginPaletteAnimation();
    ASSERT_EQ(EngineEntry(10).peFlags, PC_RESERVED);
    ImageWindowRecord* second = AllocateImageWindowRecord();
    ASSERT_NE(second, nullptr);
    ImageDescriptorRecord other;
    other.type = kImageTypeRgb;
    second->image = &other;
    second->viewMask = 0x87;
    second->color = RGB(255, 255, 255);
    PrepareWindowPalette(second);
    EXPECT_EQ(EngineEntry(10).peFlags, PC_RESERVED) << "the palette was installed again";
    second->color = RGB(0, 0, 255); // another tint: installed afresh
    PrepareWindowPalette(second);
    EXPECT_EQ(EngineEntry(10).peFlags, 0);
    EndPaletteAnimation();
    second->image = nullptr;
    FreeImageWindowRecord(second);
}

// Realises the palette of `kind` on a fresh 8-bit screen where another
// palette took slots first, so the engine palette's entries land wherever
// the device puts them, and checks every table against the device.
void CheckProbe(int kind)
{
    SCOPED_TRACE(kind);
    Screen screen(8, 32, 32);
    // Laid out as a LOGPALETTE with three entries, which the Windows type cannot declare itself
    // because it ends in an array of one.
    struct {
        WORD version = 0x300, count = 3;
        PALETTEENTRY e[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    } other;
    HPALETTE first = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&other));
    SelectPalette(screen.dc, first, FALSE);
    RealizePalette(screen.dc);
    ImageWindowRecord* window = AllocateImageWindowRecord();
    ASSERT_NE(window, nullptr);
    ImageDescriptorRecord image;
    image.type = kImageTypeGrey;
    window->image = &image;
    window->dc = screen.dc;
    // Both masks are used with a grey image here: 0x87 leads to the cube and 0x81 to the tint
    // palette, so the mask alone steers the kind.
    window->viewMask = kind == kPaletteKindCube ? 0x87 : 0x81;
    window->color = RGB(0, 0, 160);
    PrepareWindowPalette(window);
    EXPECT_EQ(GetScreenPaletteKind(), kind);
    RealizeEnginePalette(window);
    const ScreenMaps& maps = GetScreenMaps();
    // For the tint kind only its 125 cube entries are read through cubeMap; its grey and tint
    // ramps are reached through greyMap further down.
    const int cubeEntries = kind == kPaletteKindCube ? 226 : 125;
    bool moved = false;
    for (int i = 0; i < cubeEntries; ++i) {
        EXPECT_TRUE(SameColour(SystemEntry(screen.dc, maps.cubeMap[i]), EngineEntry(i))) << i;
        moved |= maps.cubeMap[i] != i;
    }
    // Without at least one index that differs from its entry number, tables left at identity could
    // pass the loop above unnoticed.
    EXPECT_TRUE(moved);
    // Grey levels show the nearest grey of the palette.
    const int cubeGreys[16] = {0, 216, 217, 43, 218, 219, 86, 220, 221, 129, 222, 223, 172, 224, 225, 215};
    for (int level = 0; level < 128; ++level) {
        PALETTEENTRY shown = SystemEntry(screen.dc, maps.greyMap[level]);
        // The tint palette has 64 greys for 128 levels, so two levels share an entry: level 127
        // goes to 125 + 63 = 188, white.
        int entry = kind == kPaletteKindCube ? cubeGreys[level / 8] : 125 + level / 2;
        EXPECT_TRUE(SameColour(shown, EngineEntry(entry))) << "level " << level;
        EXPECT_EQ(shown.peRed, shown.peBlue);
    }
    if (kind == kPaletteKindTint) {
        // The tint map follows the blue ramp; a 6-level cube image's entries
        // land on the nearest 5-level colours.
        for (int level = 0; level < 128; ++level)
            EXPECT_TRUE(SameColour(SystemEntry(screen.dc, maps.greyMap[128 + level]), EngineEntry(189 + level / 4)));
        // Six-level values matched to five levels: 102 and 153 both land on 127, which is why 2
        // stands twice.
        const int sixToFive[6] = {0, 1, 2, 2, 3, 4};
        int index = 1 * 36 + 4 * 6 + 5; // red level 1, green 4, blue 5
        // Index 65 is (51, 204, 255); its nearest five-level colour is (63, 191, 255), entry 25 +
        // 15 + 4 = 44.
        int fiveIndex = sixToFive[1] * 25 + sixToFive[4] * 5 + sixToFive[5];
        EXPECT_TRUE(SameColour(SystemEntry(screen.dc, maps.greyIndexMap[index]), EngineEntry(fiveIndex)));
        // The cube palette's extra greys go through the 128-level grey map at half their value: 17
        // / 2 = 8 for entry 216 and 238 / 2 = 119 for entry 225.
        EXPECT_EQ(maps.greyIndexMap[216], maps.greyMap[8]);
        EXPECT_EQ(maps.greyIndexMap[225], maps.greyMap[119]);
    } else {
        for (int i = 0; i < 226; ++i)
            EXPECT_EQ(maps.greyIndexMap[i], maps.cubeMap[i]);
        uint8_t copy[256];
        CopyGreyIndexMap(copy);
        EXPECT_EQ(copy[100], maps.greyIndexMap[100]);
    }
    // A palette must not be deleted while it is selected into a device context, so the stock
    // palette goes in first.
    SelectPalette(screen.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(first);
    window->image = nullptr;
    FreeImageWindowRecord(window);
}

TEST(DisplayScreen, ProbeRewritesTheTablesWithTheDeviceIndices)
{
    CheckProbe(kPaletteKindCube);
    CheckProbe(kPaletteKindTint);
}

TEST_F(PaletteChoice, PreviewPaletteAnimatesTheImageColoursAndIsReportedWhilePreviewing)
{
    window->viewMask = 0x87;
    PrepareWindowPalette(window);
    SetPaletteAnimationAllowed(1);
    RealizeEnginePalette(window);
    std::vector<uint8_t> colours(226 * 4);
    // Red rises and green falls with the entry number, so each entry has its own colour and a
    // shifted index would show. Entry 40 is (40, 215, 77).
    for (int i = 0; i < 226; ++i) {
        colours[4 * i] = static_cast<uint8_t>(i);
        colours[4 * i + 1] = static_cast<uint8_t>(255 - i);
        colours[4 * i + 2] = 77;
    }
    BeginPalettePreview();
    AnimatePreviewPalette(colours.data(), kPaletteKindPreview);
    EXPECT_EQ(GetScreenPaletteKind(), kPaletteKindPreview);
    const uint8_t* gamma = DisplayGammaTable();
    // The device slot is found through the map made when the palette was realised; animating
    // changes the colours in the slots and leaves the map valid. Gamma is already in what the
    // device shows.
    PALETTEENTRY shown = SystemEntry(screen.dc, GetScreenMaps().cubeMap[40]);
    EXPECT_EQ(shown.peRed, gamma[40]);
    EXPECT_EQ(shown.peGreen, gamma[215]);
    uint8_t logical[1024];
    CopyScreenPalette(logical);
    // The copied palette keeps the colour as given, 215, where the device shows gamma[215].
    EXPECT_EQ(logical[4 * 40 + 1], 215);
    EXPECT_EQ(logical[4 * 40 + 3], 1);
    EndPalettePreview();
    EXPECT_EQ(GetScreenPaletteKind(), kPaletteKindCube);
}

TEST(DisplayScreen, PaletteWindowTableHoldsTwentyAndReusesTheLowestSlot)
{
    std::vector<HWND> windows;
    // Made-up handles, one more than the table holds. They serve only as values to store and
    // compare; no such windows exist.
    for (int i = 1; i <= 21; ++i)
        windows.push_back(reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + i)));
    for (HWND w : windows)
        RegisterPaletteWindow(w);
    // The 21st window is turned away without disturbing the first twenty.
    EXPECT_EQ(CountPaletteWindows(), 20);
    for (int slot = 0; slot < 20; ++slot)
        EXPECT_EQ(GetPaletteWindowSlot(slot), windows[static_cast<size_t>(slot)]);
    UnregisterPaletteWindow(windows[4]);
    EXPECT_EQ(CountPaletteWindows(), 19);
    EXPECT_EQ(GetPaletteWindowSlot(4), nullptr);
    // The window turned away before now fits, in the one slot that is free; the others keep their
    // places.
    RegisterPaletteWindow(windows[20]);
    EXPECT_EQ(GetPaletteWindowSlot(4), windows[20]);
    // Empties the table, which outlives the test. windows[4] is already out of it, so this also
    // shows that removing an absent window does no harm.
    for (HWND w : windows)
        UnregisterPaletteWindow(w);
    EXPECT_EQ(CountPaletteWindows(), 0);
}

TEST(DisplayScreen, PaletteChangesAndTags)
{
    HWND self = reinterpret_cast<HWND>(static_cast<intptr_t>(0x2001));
    {
        Screen screen(32, 16, 16);
        EXPECT_EQ(HandlePaletteChange(self, WM_PALETTECHANGED, nullptr), 0); // no palette screen
    }
    Screen screen(8, 16, 16);
    ImageWindowRecord window;
    window.dc = screen.dc;
    SelectScreenPaletteForImage(&window);
    // The message names the window itself as the one that changed the palette. It is answered with
    // 1.
    EXPECT_EQ(HandlePaletteChange(self, WM_PALETTECHANGED, self), 1);
    uint16_t first = NewPaletteTag();
    // Tags 0 and 1 belong to the fixed palettes, so new ones start at 2 or above. The cast keeps
    // the sum in 16 bits like the tag itself.
    EXPECT_GE(first, 2);
    EXPECT_EQ(NewPaletteTag(), static_cast<uint16_t>(first + 1));
}

} // namespace

namespace {

TEST(DisplayScreen, PaletteChangeRealisesInTheWindowAndRepaintsItWhenEntriesMoved)
{
    vl::platform::test::UiDriver ui;
    ASSERT_TRUE(vl::platform::ResizeScreen(320, 240, 8));
    InitScreenPalettes();
    HWND view = vl::test::MakeOwnerWindow("view", 10, 10, 200, 150);
    ASSERT_NE(view, nullptr);
    ui.PumpUntilIdle();
    EXPECT_EQ(HandlePaletteChange(view, WM_QUERYNEWPALETTE, nullptr), 0); // no engine palette yet
    ImageWindowRecord record;
    SelectScreenPaletteForImage(&record);
    ASSERT_NE(GetEnginePalette(), nullptr);
    // A window that answered its own WM_PALETTECHANGED by realising again could set off an endless
    // round of messages, so no repaint may be pending after this.
    EXPECT_EQ(HandlePaletteChange(view, WM_PALETTECHANGED, view), 1);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(view, &update, FALSE));
    // First realisation in the window takes system entries: repaint.
    EXPECT_EQ(HandlePaletteChange(view, WM_QUERYNEWPALETTE, nullptr), 17);
    EXPECT_TRUE(GetUpdateRect(view, &update, FALSE));
    // Lets the pending repaint run, so the next step starts from a settled window.
    ui.PumpUntilIdle();
    // Nothing moves the second time.
    EXPECT_EQ(HandlePaletteChange(view, WM_PALETTECHANGED, nullptr), 0);
    // The probe ran: cube entries name the device's own colours.
    PALETTEENTRY device{};
    HDC dc = GetDC(view);
    GetSystemPaletteEntries(dc, GetScreenMaps().cubeMap[100], 1, &device);
    ReleaseDC(view, dc);
    EXPECT_TRUE(SameColour(device, EngineEntry(100)));
    DestroyWindow(view);
    // Puts back the 32-bit 1024 x 768 screen and fresh palette state, the same state a Screen
    // leaves behind.
    FreeScreenPalettes();
    vl::platform::ResizeScreen(1024, 768, 32);
    InitScreenPalettes();
}

} // namespace

TEST(DisplayScreen, ColourCubesOfTheScreenPaletteUnderConstruction)
{
    // The arguments of one fill, the number of entries it must answer with, and one entry to look
    // at. The answer can exceed the count: asking for 100 still gives the whole five-level cube of
    // 125.
    struct Case {
        int count, start, skip, answer;
        int entry;           // an entry to look at, counted from start
        uint8_t rgb[3];      // its colour
    };
    const Case cases[] = {
        {216, 0, 0, 216, 0, {0, 0, 0}},       {216, 0, 0, 216, 1, {0, 0, 51}},
        {216, 0, 0, 216, 6, {0, 51, 0}},      {216, 0, 0, 216, 36, {51, 0, 0}},
        {216, 0, 0, 216, 215, {255, 255, 255}}, {125, 10, 0, 125, 0, {0, 0, 0}},
        {125, 10, 0, 125, 1, {0, 0, 63}},     {125, 10, 0, 125, 31, {63, 63, 63}},
        {100, 0, 0, 125, 124, {255, 255, 255}}, {125, 0, 0, 125, 62, {127, 127, 127}},
    };
    for (const Case& c : cases) {
        // Marks all 256 four-byte entries with 7, which is no level of either cube, so an entry
        // written outside the cube can be told from one left alone.
        std::memset(ScreenPaletteEntries(), 7, 1024);
        EXPECT_EQ(FillScreenColorCube(c.count, c.start, c.skip), c.answer) << c.count;
        const uint8_t* e = ScreenPaletteEntries() + 4 * (c.start + c.entry);
        EXPECT_EQ(e[0], c.rgb[0]) << c.count << " " << c.entry;
        EXPECT_EQ(e[1], c.rgb[1]) << c.count << " " << c.entry;
        EXPECT_EQ(e[2], c.rgb[2]) << c.count << " " << c.entry;
        if (c.start > 0) {
            EXPECT_EQ(ScreenPaletteEntries()[4 * (c.start - 1)], 7) << "before the start";
        }
        EXPECT_EQ(ScreenPaletteEntries()[4 * (c.start + c.answer)], 7) << "after the cube";
    }
    std::memset(ScreenPaletteEntries(), 7, 1024);
    // With the last argument set, nothing is filled and the answer is 0; entry 0 keeps its mark.
    EXPECT_EQ(FillScreenColorCube(216, 0, 1), 0);
    EXPECT_EQ(ScreenPaletteEntries()[0], 7);
}

TEST(DisplayScreen, ScreenLayoutFittedToAnIndexedPalette)
{
    // Four colours: black, white, pure red and a mid grey.
    ImageDescriptorRecord image;
    image.type = kImageTypeIndexed;
    image.palette.count = 4;
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}};
    // The image palette is packed three bytes a colour, while the screen layout being filled has
    // four bytes an entry.
    std::memcpy(image.palette.entries, colours, sizeof colours);
    // Entries past the count never take part.
    image.palette.entries[4][0] = 51;
    uint8_t screen[226 * 4] = {};
    uint8_t table[256];
    uint8_t map[256] = {};
    std::memset(table, 9, sizeof table);
    // The tint is a COLORREF, red in the low byte, so 0x0000FF is pure red. The answer is the
    // image's colour count.
    EXPECT_EQ(MatchScreenPaletteToImagePalette(screen, table, map, &image, 0x0000FF), 4);
    auto screenColour = [&](int i) {
        return std::vector<int>{screen[4 * i], screen[4 * i + 1], screen[4 * i + 2]};
    };
    EXPECT_EQ(screenColour(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(screenColour(36), (std::vector<int>{0, 0, 0}));         // (51, 0, 0): black, the first of equals
    EXPECT_EQ(screenColour(5 * 36), (std::vector<int>{255, 0, 0}));   // (255, 0, 0)
    EXPECT_EQ(screenColour(215), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(screenColour(3 * 43), (std::vector<int>{128, 128, 128})); // (153, 153, 153)
    EXPECT_EQ(screenColour(216), (std::vector<int>{0, 0, 0}));          // grey 17
    EXPECT_EQ(screenColour(225), (std::vector<int>{255, 255, 255}));    // grey 238
    for (int i = 0; i < 216; ++i)
        EXPECT_EQ(table[i], i);
    EXPECT_EQ(table[216], 0);
    // Slots 216 to 231 stand for 16 greys in steps of 17: slot 219 is grey 51, cube entry 43, and
    // slot 231 is grey 255, entry 215.
    EXPECT_EQ(table[219], 43);
    EXPECT_EQ(table[231], 215);
    // The red tint: step 0 is (255, 0, 0), held first by the screen entry
    // of (153, 0, 0), 108; every step stays pure red.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(table[232 + k], 108) << k;
    // 216 cube slots, 16 greys and 16 tint steps end at 247; the rest of the table keeps its
    // filling.
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(table[i], 9);
    // Each image colour goes to the first screen entry holding it: white
    // first wins at (102, 255, 255), entry 107.
    EXPECT_EQ(map[0], 0);
    // In squared distance (102, 255, 255) is 23409 from white and 32934 from the mid grey. One red
    // level lower, at (51, 255, 255), it is 41616 against 38187, so the grey still wins there.
    EXPECT_EQ(map[1], 107);
    for (int i = 0; i < 4; ++i) {
        int first = 0;
        // The bound ends the search at 226 if no screen entry holds the colour, which then fails
        // the comparison instead of reading past the layout.
        while (first < 226 && screenColour(first) != std::vector<int>{colours[i][0], colours[i][1], colours[i][2]})
            ++first;
        EXPECT_EQ(map[i], first) << i;
    }
    // No image, no work.
    EXPECT_EQ(MatchScreenPaletteToImagePalette(screen, table, map, nullptr, 0), 0);
}
