// Screen capabilities, display gamma and the engine palette of 8-bit screens.
#include "imaging/display/ScreenPalettes.h"

#include "imaging/display/ScreenPaletteFill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"

namespace {

// Holds one reading of the screen. The defaults describe a 32-bit screen of no size without a
// palette, which is what callers see before the first reading. Three fields tell related things:
// reportedBits is the raw value, bitsPerPixel turns 15 and more into 32, and depth also counts the
// planes.
struct Capabilities {
    int rasterCaps = 0;
    int colorCount = 0;
    int reportedBits = 32; // BITSPIXEL as the device reports it
    int bitsPerPixel = 32;
    int planes = 1;
    int width = 0;
    int height = 0;
    int depth = 32;
    bool sixteenColors = false;
};

// The gamma table before the screen is read: values as they are, as the
// identity flag says.
constexpr std::array<uint8_t, 256> IdentityGammaTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    return table;
}

// Everything this file keeps about the screen, in one place.
struct ScreenPaletteState {
    // What the screen reported at the last reading.
    Capabilities caps;
    // Set by InitDisplayDepth alone; ReadDisplayCapabilities replaces caps as a whole but leaves
    // this field as it is.
    HINSTANCE instance = nullptr;

    // Display gamma.
    int16_t gamma = 0;
    std::array<uint8_t, 256> gammaTable = IdentityGammaTable();
    bool gammaIdentity = true;

    // Tables for the display converters, and the device index each engine
    // palette entry received at the last probe.
    ScreenMaps maps = {};
    // The identity after each install, then whatever ProbeSystemPalette reads back; RebuildMaps
    // turns it into the tables in maps.
    uint8_t entryDevice[256] = {};

    // The engine palette, its source entries and what it was chosen for.
    std::unique_ptr<PALETTEENTRY[]> logical; // 256 entries, the source of the engine palette
    // Made at the first install and rewritten in place afterwards, so the handle stays the same
    // until FreeEnginePalettes deletes it.
    HPALETTE enginePalette = nullptr;
    HPALETTE explicitPalette = nullptr;
    // -1 while nothing is installed, which makes ProbeSystemPalette decline; otherwise
    // kPaletteKindTint or kPaletteKindCube, since InstallScreenPalette reduces other kinds to the
    // tint one.
    int installedKind = -1;
    int installedTag = 0;
    uint32_t tint = 0xFFFFFFFFu; // colour of the window the palette was chosen for
    // Kept apart from tint because RebuildMaps needs the colour of the window being realised,
    // which need not be the one the palette was last chosen for.
    uint32_t probeTint = 0;      // colour of the window last realised in
    int windowPalettePrepared = 0;
    uint16_t nextTag = 2;
    HWND owner = nullptr; // told about new palettes

    // Animation and previews.
    int previewKind = 0;
    bool previewing = false;
    bool animating = false;
    int animationAllowed = 0;

    // Windows to repaint when the system palette changes.
    HWND paletteWindows[kPaletteWindowSlots] = {};
    int paletteWindowCount = 0;
};

// constinit makes the compiler insist on constant initialisation, so the state already holds its
// defaults when static constructors elsewhere run.
constinit ScreenPaletteState g_screen;

constexpr int kEnginePaletteSize = 226;

// The multiples of 17 that the 6-level cube lacks. Its own greys are the multiples of 51, so cube
// and extras together give 16 even grey steps from 0 to 255.
constexpr uint8_t kExtraGreys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};

// Gives one channel of a tint ramp step: shift 0 takes red, 8 green and 16 blue. A channel that is
// zero in the tint stays zero along the whole ramp, so a pure red tint yields only reds.
BYTE TintChannel(uint32_t tint, int shift, int t)
{
    int c = (tint >> shift) & 0xFF;
    return static_cast<BYTE>(c == 0 ? 0 : ((c + t) & 0xFF));
}

// The screen palette under construction.
uint8_t g_screenPaletteEntries[256 * 4] = {};

// Relies on PALETTEENTRY being four bytes in the order red, green, blue, flags, the same layout as
// the byte array. The pointer stays good across refills because the array is static.
const PALETTEENTRY* BuiltEntries() { return reinterpret_cast<const PALETTEENTRY*>(g_screenPaletteEntries); }

// Index of the entry of `entries` (4 bytes each) nearest to the colour; the
// first of equally near ones.
int NearestEntry(const uint8_t* entries, int count, int red, int green, int blue)
{
    int best = 0;
    // 196608 is 3 x 65536, above the largest possible distance of 3 x 255 x 255 = 195075, so the
    // first entry is always taken as a candidate. With a count of 0 the answer is index 0.
    int32_t bestDistance = 196608;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries + 4 * i;
        const int dr = e[0] - red, dg = e[1] - green, db = e[2] - blue;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Builds every table that names engine palette entries from the device
// index each entry received (the identity before the first probe).
void RebuildMaps(const uint8_t* dev)
{
    ScreenMaps& m = g_screen.maps;
    // installedKind must already be set when this runs, because it decides which palette layout
    // the device indices in dev are read as.
    if (g_screen.installedKind == kPaletteKindCube) {
        for (int i = 0; i < kEnginePaletteSize; ++i)
            m.cubeMap[i] = dev[i];
        for (int run = 0; run < 16; ++run) {
            // Each run covers 8 of the 128 grey levels and stands for the grey 17 x run. Multiples
            // of three are cube greys, 43 entries apart (36 + 6 + 1): run 3 gives entry 43, grey
            // 51. The others are extra greys: run 4 gives 216 + 2 + 0 = 218, grey 68.
            int entry = run == 15 ? 215 : (run % 3 == 0 ? 43 * (run / 3) : 216 + 2 * (run / 3) + (run % 3 - 1));
            std::memset(m.greyMap + run * 8, dev[entry], 8);
        }
        uint32_t tint = g_screen.probeTint & 0xFFFFFF;
        // A white or black tint has no hue to show, so the marked half simply repeats the plain
        // grey ramp.
        if (tint == 0xFFFFFF || tint == 0) {
            std::memcpy(m.greyMap + 128, m.greyMap, 128);
        } else {
            // The grey steps of the tinted channels: level k as a cube level.
            for (int k = 0; k < 128; ++k) {
                // Rounds the 8-bit value 2k to the nearest of the six cube levels: k = 12 gives
                // 247 / 255 = 0, k = 13 gives 257 / 255 = 1, and k = 127 gives 5.
                int level = (k * 2 * 5 + 127) / 255;
                // Only whether a tint channel is zero counts here, not its strength: a dark red
                // and a bright red both use the pure red edge of the cube.
                int r = (tint & 0xFF) ? level : 0, g = (tint & 0xFF00) ? level : 0, b = (tint & 0xFF0000) ? level : 0;
                m.greyMap[128 + k] = dev[r * 36 + g * 6 + b];
            }
        }
        // Kind 3 image palettes have the same layout as the engine palette, so the map is just the
        // device index of each entry.
        for (int i = 0; i < kEnginePaletteSize; ++i)
            m.greyIndexMap[i] = dev[i];
        m.levels = 6;
    } else {
        for (int i = 0; i < 125; ++i)
            m.cubeMap[i] = dev[i];
        // The 64 greys start at entry 125 and serve two 7-bit levels each; the 32 tint steps after
        // them start at 189 and serve four each. greyMap has to be filled before the loop below,
        // which reads it.
        for (int k = 0; k < 64; ++k)
            m.greyMap[2 * k] = m.greyMap[2 * k + 1] = dev[125 + k];
        for (int k = 0; k < 32; ++k)
            std::memset(m.greyMap + 128 + 4 * k, dev[189 + k], 4);
        // Images that carry the 6 x 6 x 6 palette: each cube colour to the
        // nearest 5-level cube entry, greys to the grey ramp.
        for (int i = 0; i < 216; ++i) {
            // Splits the index into its levels, red slowest. Level 5 red alone (i = 180) becomes
            // 5-level red (5 x 5 + 2) / 6 = 4, entry 100. The grey of level 1 (i = 43) takes
            // greyMap[25], which is finer than the 5-level cube's own greys.
            int r = i / 36, g = i / 6 % 6, b = i % 6;
            if (r == g && g == b)
                m.greyIndexMap[i] = m.greyMap[r * 127 / 5];
            else
                m.greyIndexMap[i] = dev[((r * 5 + 2) / 6) * 25 + ((g * 5 + 2) / 6) * 5 + (b * 5 + 2) / 6];
        }
        // The ten extra greys halved to 7-bit levels, for example 17 to 8 and 238 to 119, in the
        // order of kExtraGreys.
        constexpr int kGreyLevels[10] = {8, 17, 34, 42, 59, 68, 85, 93, 110, 119};
        for (int i = 0; i < 10; ++i)
            m.greyIndexMap[216 + i] = m.greyMap[kGreyLevels[i]];
        m.levels = 5;
    }
}

// Assumes that each entry sits at its own index on the device; this stands until a probe succeeds.
void IdentityDevice()
{
    for (int i = 0; i < 256; ++i)
        g_screen.entryDevice[i] = static_cast<uint8_t>(i);
}

// Clears each handle after deleting it, so a second call does nothing. With the logical entries
// gone, palette selection and animation return early until InitScreenPalettes allocates them
// again.
void FreeEnginePalettes()
{
    if (g_screen.explicitPalette) {
        DeleteObject(g_screen.explicitPalette);
        g_screen.explicitPalette = nullptr;
    }
    if (g_screen.enginePalette) {
        DeleteObject(g_screen.enginePalette);
        g_screen.enginePalette = nullptr;
    }
    g_screen.logical.reset();
}

void CreateExplicitPalette()
{
    if (g_screen.explicitPalette)
        return;
    // Keeps the count between 2 and 256, so the index stored in a BYTE below cannot overflow.
    int count = g_screen.caps.colorCount > 256 ? 256 : (g_screen.caps.colorCount < 2 ? 2 : g_screen.caps.colorCount);
    // LOGPALETTE already contains one entry, so the block has room for one more than count.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    // With PC_EXPLICIT the low word of an entry is a hardware palette index, not a colour. The red
    // byte therefore holds i, and entry i shows whatever the device has in slot i.
    for (int i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, 0, PC_EXPLICIT};
    g_screen.explicitPalette = CreatePalette(lp);
}

// Applies the display gamma on the way to GDI. The flag given replaces the entry's own, so callers
// decide at each call whether the entry can be animated.
PALETTEENTRY Gamma(const PALETTEENTRY& e, BYTE flag)
{
    const uint8_t* gamma = g_screen.gammaTable.data();
    return PALETTEENTRY{gamma[e.peRed], gamma[e.peGreen], gamma[e.peBlue], flag};
}

} // namespace

// ---- Capabilities -----------------------------------------------------------

void InitDisplayDepth(HINSTANCE instance)
{
    g_screen.instance = instance;
    ReadDisplayCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void InitScreenPalettes()
{
    ReadDisplayCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr);
    // No kind that is ever chosen equals -1, so the next SelectScreenPaletteForImage cannot take
    // its shortcut for an unchanged palette.
    g_screen.installedKind = -1;
    g_screen.tint = 0xFFFFFFFFu;
    g_screen.previewing = false;
    if (g_screen.caps.depth > 8)
        return;
    if (!g_screen.logical) {
        // When the allocation fails the pointer stays null and the function ends without an
        // explicit palette; the palette functions test this pointer before they work with the
        // entries.
        g_screen.logical.reset(new (std::nothrow) PALETTEENTRY[256]);
        if (!g_screen.logical)
            return;
    }
    std::memset(g_screen.logical.get(), 0, sizeof(PALETTEENTRY) * 256);
    CreateExplicitPalette();
}

void ReadDisplayCapabilities(int* width, int* height, int* bitsPerPixel, int* planes, int* hasPalette)
{
    HDC dc = GetDC(nullptr);
    Capabilities c;
    c.rasterCaps = GetDeviceCaps(dc, RASTERCAPS);
    int numColors = GetDeviceCaps(dc, NUMCOLORS);
    int sizePalette = GetDeviceCaps(dc, SIZEPALETTE);
    c.reportedBits = GetDeviceCaps(dc, BITSPIXEL);
    c.planes = GetDeviceCaps(dc, PLANES);
    c.width = GetDeviceCaps(dc, HORZRES);
    c.height = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);

    // On palette devices the number of colours is the size of the system palette, not NUMCOLORS.
    // If either value is 16, the screen is treated as a 16-colour one.
    c.colorCount = (c.rasterCaps & RC_PALETTE) ? sizePalette : numColors;
    if (numColors == 16 || sizePalette == 16)
        c.colorCount = 16;
    c.bitsPerPixel = c.reportedBits;
    // Runs after the 16-colour test and overrides it, so a screen of 15 or more bits never ends up
    // in the 16-colour branch below.
    if (c.reportedBits >= 15) {
        c.colorCount = 32767;
        c.bitsPerPixel = 32;
    }
    // Bits count per plane: 4 planes of 1 bit make depth 4. Up to 8 the product is kept, 15
    // becomes 16, and 24 becomes 32.
    int depth = c.reportedBits * (c.planes > 0 ? c.planes : 1);
    c.depth = depth <= 8 ? depth : (depth <= 16 ? 16 : 32);
    if (c.colorCount == 16) {
        // Clearing the flag makes ScreenHasPalette answer 0 here, which keeps 16-colour screens
        // off the engine palette path even if the device has a palette.
        c.rasterCaps &= ~RC_PALETTE;
        c.sixteenColors = true;
        c.depth = 4;
        c.planes = 1;
    }
    // Must come before SetDisplayGamma, which picks its default from the stored capabilities.
    g_screen.caps = c;

    SetDisplayGamma(0);

    ScreenMaps& m = g_screen.maps;
    // Palette screens of 256 colours match none of these branches; their tables come from
    // RebuildMaps once a palette is installed.
    if (c.sixteenColors) {
        m.levels = 2;
        // Two levels per channel give 2 x 2 x 2 = 8 cube colours, indexed as r x 4 + g x 2 + b.
        constexpr uint8_t kCube[8] = {0, 2, 3, 4, 5, 6, 7, 8};
        std::memcpy(m.cubeMap, kCube, 8);
        constexpr uint8_t kGreys[6] = {0, 9, 10, 1, 11, 12};
        std::memset(m.sixteenColorMap, 0, sizeof m.sixteenColorMap);
        std::memcpy(m.sixteenColorMap, kGreys, 6);
        for (int i = 0; i < 256; ++i)
            m.greyMap[i] = static_cast<uint8_t>(i);
    } else if (c.reportedBits == 1 && c.planes == 1) {
        for (int i = 0; i < 256; ++i)
            m.greyMap[i] = static_cast<uint8_t>(i);
    } else if (c.reportedBits > 8) {
        // Widens a 7-bit level to 8 bits: 1 becomes 3, 64 becomes 129, 127 becomes 255, and 0
        // stays black. Both halves are alike, so marked values come out as plain greys.
        for (int i = 0; i < 128; ++i)
            m.greyMap[i] = m.greyMap[128 + i] = static_cast<uint8_t>(i == 0 ? 0 : 2 * i + 1);
    }
    if (width)
        *width = c.width;
    if (height)
        *height = c.height;
    if (bitsPerPixel)
        *bitsPerPixel = c.bitsPerPixel;
    if (planes)
        *planes = c.planes;
    if (hasPalette)
        *hasPalette = (c.rasterCaps & RC_PALETTE) ? 1 : 0;
}

int GetScreenDepth() { return g_screen.caps.depth; }
int GetScreenWidth() { return g_screen.caps.width; }
int GetScreenHeight() { return g_screen.caps.height; }
int ScreenHasPalette() { return (g_screen.caps.rasterCaps & RC_PALETTE) ? 1 : 0; }
int GetScreenColorCount() { return g_screen.caps.colorCount; }
int GetScreenRasterCaps() { return g_screen.caps.rasterCaps; }
bool IsSixteenColorScreen() { return g_screen.caps.sixteenColors; }

// ---- Gamma ------------------------------------------------------------------

void SetDisplayGamma(int16_t gamma)
{
    const Capabilities& caps = g_screen.caps;
    if (gamma == 0)
        gamma = (caps.reportedBits == 16 || caps.reportedBits == 32 || caps.depth == 8) ? 140 : 0;
    g_screen.gamma = gamma;
    // The preferences keep the value in force, so that what the user set
    // outlives a new reading of the screen.
    GetPreferences()->displayGamma = static_cast<uint16_t>(gamma);
    // Negative values also mean no correction, and the power formula below never sees a gamma of 0
    // or less.
    g_screen.gammaIdentity = gamma <= 0;
    if (g_screen.gammaIdentity) {
        for (int i = 0; i < 256; ++i)
            g_screen.gammaTable[i] = static_cast<uint8_t>(i);
        return;
    }
    // Values above 100 brighten: with 140 the exponent is about 0.714, and entry 127 becomes 255 x
    // 0.5^0.714, cut to 155.
    double exponent = 100.0 / gamma;
    // Entry 0 is set by hand because the formula would lift black: with gamma 140 it would give 4.
    g_screen.gammaTable[0] = 0;
    for (int i = 1; i < 256; ++i) {
        double v = 255.0 * std::pow((i + 1) / 256.0, exponent);
        g_screen.gammaTable[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : static_cast<int>(v));
    }
    // A positive gamma can still produce the identity. With 100 each entry is 255 x (i + 1) / 256,
    // which truncates to i, so the flag is taken from the finished table.
    g_screen.gammaIdentity = true;
    for (int i = 0; i < 256; ++i)
        if (g_screen.gammaTable[i] != i)
            g_screen.gammaIdentity = false;
}

int16_t GetDisplayGamma() { return g_screen.gamma; }
void CopyDisplayGammaTable(uint8_t* buffer) { std::memcpy(buffer, g_screen.gammaTable.data(), 256); }
const uint8_t* DisplayGammaTable() { return g_screen.gammaTable.data(); }
bool DisplayGammaIsIdentity() { return g_screen.gammaIdentity; }

// ---- Palette selection ------------------------------------------------------

void SelectScreenPaletteForImage(ImageWindowRecord* window)
{
    if (g_screen.caps.depth != 8 || !g_screen.logical)
        return;
    int kind = kPaletteKindCube;
    if (CountImageWindows() > 0) {
        // A window without an image, or no window at all, falls back on the active image; when
        // there is none either, the cube stays chosen.
        ImageDescriptorRecord* image = window && window->image ? window->image : GetActiveImage();
        if (image) {
            int view = window ? (window->viewMask & 0xFF) : kViewAllColorChannels;
            // A view of exactly one of these four bits gets the tint layout, whose 64 greys and 32
            // tint steps are finer than the cube's 16 greys. Masks other than these and the two
            // below are decided by the image type.
            if (view == 0x80 || view == 0x10 || view == 0x20 || view == 0x40)
                kind = kPaletteKindTint;
            else if (view == kViewAllColorChannels || view == 0x8F)
                kind = kPaletteKindCube;
            else
                kind = image->type == kImageTypeIndexed ? kPaletteKindCube : kPaletteKindTint;
        }
    }
    uint32_t color = window ? window->color : 0;
    // A new window colour forces a reinstall even when the kind stays the same. On 8-bit screens
    // without a 256-colour palette installedKind remains -1, so there this shortcut never applies.
    if (kind == g_screen.installedKind && color == g_screen.tint)
        return;
    g_screen.tint = color;
    PALETTEENTRY entries[256] = {};
    int count;
    if (kind == kPaletteKindCube) {
        FillScreenColorCube(216, 0, 0);
        std::memcpy(entries, BuiltEntries(), sizeof(PALETTEENTRY) * 216);
        // This flag stays in the logical copy only; InstallScreenPalette replaces it when it fills
        // the GDI palette.
        for (int i = 0; i < 216; ++i)
            entries[i].peFlags = 1;
        for (int i = 0; i < 10; ++i)
            entries[216 + i] = PALETTEENTRY{kExtraGreys[i], kExtraGreys[i], kExtraGreys[i], 1};
        count = 226;
    } else {
        FillScreenColorCube(125, 0, 0);
        std::memcpy(entries, BuiltEntries(), sizeof(PALETTEENTRY) * 125);
        for (int k = 0; k < 64; ++k) {
            // Gives 0, 7, 11 and so on up to 7 + 4 x 62 = 255, so both black and white are in the
            // ramp. The tint ramp below uses the same steps but ends at 7 + 4 x 30 = 127.
            auto v = static_cast<BYTE>(k == 0 ? 0 : 7 + 4 * (k - 1));
            entries[125 + k] = PALETTEENTRY{v, v, v, 1};
        }
        for (int i = 0; i < 32; ++i) {
            int t = i == 0 ? 0 : 7 + 4 * (i - 1);
            entries[189 + i] = PALETTEENTRY{TintChannel(color, 0, t), TintChannel(color, 8, t), TintChannel(color, 16, t), 1};
        }
        count = 221;
    }
    InstallScreenPalette(entries, count, kind);
}

void PrepareWindowPalette(ImageWindowRecord* window)
{
    // Set even when the selection below returns early, and never cleared again in this file.
    g_screen.windowPalettePrepared = 1;
    SelectScreenPaletteForImage(window);
}

int WindowPaletteWasPrepared() { return g_screen.windowPalettePrepared; }

void InstallScreenPalette(const PALETTEENTRY* entries, int count, int kind)
{
    if (count < 0)
        count = 0;
    if (count > 256)
        count = 256;
    // Only a 256-colour palette device gets a GDI palette, an installed kind and new tables. Other
    // screens still have the logical entries stored and the owner told.
    if ((g_screen.caps.rasterCaps & RC_PALETTE) && g_screen.caps.colorCount == 256) {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kEnginePaletteSize);
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = kEnginePaletteSize;
        // The GDI palette always has 226 entries: a shorter list is padded with white, and entries
        // past 226 reach only the logical copy.
        for (int i = 0; i < kEnginePaletteSize; ++i)
            lp->palPalEntry[i] = i < count ? Gamma(entries[i], 0) : PALETTEENTRY{255, 255, 255, 0};
        // Rewriting the existing palette keeps the handle valid for device contexts that have it
        // selected.
        if (!g_screen.enginePalette)
            g_screen.enginePalette = CreatePalette(lp);
        else
            SetPaletteEntries(g_screen.enginePalette, 0, kEnginePaletteSize, lp->palPalEntry);
        g_screen.installedKind = kind == kPaletteKindCube ? kPaletteKindCube : kPaletteKindTint;
        g_screen.installedTag = g_screen.installedKind == kPaletteKindCube ? 1 : 0;
        // Device indices probed for the previous palette no longer apply, so the tables start from
        // the identity again. installedKind is set above because RebuildMaps branches on it.
        IdentityDevice();
        RebuildMaps(g_screen.entryDevice);
    }
    // Stores the colours without gamma, which is applied each time entries go to GDI; storing
    // corrected ones would apply it twice. The source must not be this array itself, as it is
    // cleared before the copy.
    if (g_screen.logical) {
        std::memset(g_screen.logical.get(), 0, sizeof(PALETTEENTRY) * 256);
        std::memcpy(g_screen.logical.get(), entries, sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    }
    // SendMessage runs the owner's window procedure before it returns, so this comes last, when
    // palette, tables and logical entries already agree.
    if (g_screen.owner)
        SendMessage(g_screen.owner, WM_QUERYNEWPALETTE, 0, 0);
}

// Writes 4 + 3 x 226 = 682 bytes, or 4 + 3 x 221 = 667 for the tint kind, which the buffer must
// hold. The colours carry no gamma, and the palette under construction is overwritten on the way.
void BuildFixedScreenPalette(uint8_t* buffer, int kind)
{
    int count = kind == kPaletteKindTint ? 221 : 226;
    buffer[0] = 1;
    buffer[1] = 0;
    buffer[2] = static_cast<uint8_t>(count & 0xFF);
    buffer[3] = static_cast<uint8_t>(count >> 8);
    uint8_t* p = buffer + 4;
    const PALETTEENTRY* cube = BuiltEntries();
    auto put = [&p](int r, int g, int b) {
        *p++ = static_cast<uint8_t>(r);
        *p++ = static_cast<uint8_t>(g);
        *p++ = static_cast<uint8_t>(b);
    };
    if (kind == kPaletteKindTint) {
        FillScreenColorCube(125, 0, 0);
        for (int i = 0; i < 125; ++i)
            put(cube[i].peRed, cube[i].peGreen, cube[i].peBlue);
        for (int k = 0; k < 64; ++k) {
            int v = k == 0 ? 0 : 7 + 4 * (k - 1);
            put(v, v, v);
        }
        for (int i = 0; i < 32; ++i) {
            int t = i == 0 ? 0 : 7 + 4 * (i - 1);
            // Uses the colour of the last palette selection, so the result depends on which window
            // was handled before.
            put(TintChannel(g_screen.tint, 0, t), TintChannel(g_screen.tint, 8, t), TintChannel(g_screen.tint, 16, t));
        }
    } else {
        FillScreenColorCube(216, 0, 0);
        for (int i = 0; i < 216; ++i)
            put(cube[i].peRed, cube[i].peGreen, cube[i].peBlue);
        for (int i = 0; i < 10; ++i)
            put(kExtraGreys[i], kExtraGreys[i], kExtraGreys[i]);
    }
}

void RealizeEnginePalette(ImageWindowRecord* window)
{
    if (!window)
        return;
    // Palette screens use the engine palette, others the explicit one; either may be missing, and
    // then nothing is done.
    HPALETTE palette = ScreenHasPalette() ? g_screen.enginePalette : g_screen.explicitPalette;
    if (!palette)
        return;
    HDC dc = window->dc;
    bool obtained = false;
    if (!dc) {
        dc = GetDC(window->window);
        obtained = true;
    }
    if (!dc)
        return;
    // TRUE realises the palette as a background one, mapping its entries to colours already in the
    // system palette where it can.
    SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
    if (palette == g_screen.enginePalette) {
        // Has to be set before the probe, because RebuildMaps builds the marked half of greyMap
        // from this colour.
        g_screen.probeTint = window->color;
        ProbeSystemPalette(dc);
    }
    // A device context belonging to the window record is kept; only one fetched here is released.
    if (obtained)
        ReleaseDC(window->window, dc);
}

void RealizeViewPalette(ImageWindowRecord* window)
{
    if (g_screen.caps.depth == 8)
        RealizeEnginePalette(window);
}

int SelectEnginePalette(HDC dc)
{
    if (!g_screen.enginePalette || !dc)
        return 0;
    SelectPalette(dc, g_screen.enginePalette, TRUE);
    // RealizePalette answers 0 when no entry was mapped anew, and the tables are then left as they
    // are. The marked greys also keep the colour of the last window realised, since probeTint is
    // not touched here.
    if (RealizePalette(dc) == 0)
        return 0;
    ProbeSystemPalette(dc);
    return 1;
}

HPALETTE GetEnginePalette() { return g_screen.enginePalette; }
void SetScreenPaletteOwnerWindow(HWND owner) { g_screen.owner = owner; }

LRESULT HandlePaletteChange(HWND window, UINT message, HWND changedBy)
{
    if (!ScreenHasPalette() || !g_screen.enginePalette)
        return 0;
    // The window's own realisation triggers this message too; answering it by realising again
    // could keep the messages going round.
    if (message == WM_PALETTECHANGED && changedBy == window)
        return 1;
    HDC dc = GetDC(window);
    if (!dc)
        return 0;
    // FALSE lets the palette be realised as a foreground one when the window is active, so it can
    // claim system palette entries.
    SelectPalette(dc, g_screen.enginePalette, FALSE);
    UINT changed = RealizePalette(dc);
    ProbeSystemPalette(dc);
    ReleaseDC(window, dc);
    // The tables have been probed by now in either case; only the repaint depends on whether
    // entries changed.
    if (changed == 0)
        return 0;
    InvalidateRect(window, nullptr, FALSE);
    return 17;
}

// Finds out where each palette entry landed by letting GDI do the translation: a one-row bitmap
// whose pixel i uses entry i of the palette selected in the DC is created, and its raw bits are
// read back as device indices. The engine palette must therefore already be selected and realised
// in this DC.
int ProbeSystemPalette(HDC dc)
{
    if (!dc || g_screen.installedKind < 0)
        return 0;
    const int n = g_screen.installedKind == kPaletteKindTint ? 221 : kEnginePaletteSize;
    // With DIB_PAL_COLORS the colour table after the header holds 16-bit indices into the selected
    // palette instead of RGB values.
    struct {
        BITMAPINFOHEADER header;
        WORD indices[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = n;
    info.header.biHeight = 1;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = static_cast<DWORD>(n);
    uint8_t pixels[256] = {};
    for (int i = 0; i < n; ++i) {
        info.indices[i] = static_cast<WORD>(i);
        pixels[i] = static_cast<uint8_t>(i);
    }
    HBITMAP probe = CreateDIBitmap(dc, &info.header, CBM_INIT, pixels, reinterpret_cast<const BITMAPINFO*>(&info),
                                   DIB_PAL_COLORS);
    if (!probe)
        return 0;
    BITMAP bm{};
    uint8_t readBack[512] = {};
    // The bits are palette indices only in an 8-bit bitmap, so another format or a short read
    // counts as a failure.
    bool ok = GetObject(probe, sizeof bm, &bm) != 0 && bm.bmBitsPixel == 8 &&
              GetBitmapBits(probe, static_cast<LONG>(n), readBack) == n;
    DeleteObject(probe);
    if (!ok)
        return 0;
    // Reached only after a complete read, so a failed probe leaves the previous tables in force.
    for (int i = 0; i < n; ++i)
        g_screen.entryDevice[i] = readBack[i];
    RebuildMaps(g_screen.entryDevice);
    return 1;
}

// ---- Animation and previews ----------------------------------------------

void SetPaletteAnimation(int on)
{
    if (!g_screen.enginePalette || !g_screen.logical)
        return;
    PALETTEENTRY entries[kEnginePaletteSize];
    // AnimatePalette changes only entries marked PC_RESERVED, so the flag has to be set before any
    // animation. The colours are rewritten from the logical entries with gamma applied.
    for (int i = 0; i < kEnginePaletteSize; ++i)
        entries[i] = Gamma(g_screen.logical[i], on ? PC_RESERVED : 0);
    SetPaletteEntries(g_screen.enginePalette, 0, kEnginePaletteSize, entries);
}

void BeginPaletteAnimation()
{
    g_screen.animating = true;
    SetPaletteAnimation(1);
}

void EndPaletteAnimation()
{
    g_screen.animating = false;
    SetPaletteAnimation(0);
}

void SetPaletteAnimationAllowed(int value)
{
    g_screen.animationAllowed = value;
    if (!g_screen.enginePalette)
        return;
    PALETTEENTRY entries[kEnginePaletteSize];
    // Reads the colours back from the palette itself, where gamma is already applied, and changes
    // only their flags.
    GetPaletteEntries(g_screen.enginePalette, 0, kEnginePaletteSize, entries);
    for (auto& e : entries)
        e.peFlags = value ? PC_RESERVED : 0;
    SetPaletteEntries(g_screen.enginePalette, 0, kEnginePaletteSize, entries);
}

void AnimateEnginePalette(const PALETTEENTRY* entries, int first, int count)
{
    if (!g_screen.enginePalette || !g_screen.logical || first < 0 || count <= 0 || first + count > 256)
        return;
    // The corrected colours go into a copy so that the logical entries stay without gamma. This
    // matters because AnimatePreviewPalette passes the logical array itself as the source.
    PALETTEENTRY copy[256];
    std::memcpy(copy, g_screen.logical.get(), sizeof copy);
    for (int i = 0; i < count; ++i)
        copy[first + i] = Gamma(entries[i], PC_RESERVED);
    AnimatePalette(g_screen.enginePalette, static_cast<UINT>(first), static_cast<UINT>(count), copy + first);
}

void BeginPalettePreview() { g_screen.previewing = true; }
// Only switches GetScreenPaletteKind back to the installed kind; the preview colours stay in the
// logical entries.
void EndPalettePreview() { g_screen.previewing = false; }

void AnimatePreviewPalette(const uint8_t* colours, int kind)
{
    if (g_screen.caps.depth != 8 || !ScreenHasPalette() || !g_screen.logical || !colours)
        return;
    if (kind == kPaletteKindPreview || kind == kPaletteKindCube) {
        int count = kind == kPaletteKindPreview ? 226 : 216;
        // The colours are stored in the logical palette before they are shown, so
        // CopyScreenPalette returns the preview as well. The fourth source byte is ignored.
        for (int i = 0; i < count; ++i)
            g_screen.logical[i] = PALETTEENTRY{colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 1};
        g_screen.previewKind = kind;
        AnimateEnginePalette(g_screen.logical.get(), 0, count);
    } else {
        // Here the source has one byte per grey, and the 64 values replace entries 125 to 188, the
        // grey ramp of the tint layout.
        for (int i = 0; i < 64; ++i)
            g_screen.logical[125 + i] = PALETTEENTRY{colours[i], colours[i], colours[i], 1};
        g_screen.previewKind = 1;
        AnimateEnginePalette(g_screen.logical.get() + 125, 125, 64);
    }
}

int GetScreenPaletteKind() { return g_screen.previewing ? g_screen.previewKind : g_screen.installedKind; }
int GetScreenPaletteTag() { return g_screen.installedTag; }
// Starts at 2, clear of the tags 0 and 1 used for the fixed palettes; being 16 bits wide, it wraps
// to 0 after 65535.
uint16_t NewPaletteTag() { return g_screen.nextTag++; }

void CopyScreenPalette(uint8_t* buffer)
{
    if (g_screen.logical)
        std::memcpy(buffer, g_screen.logical.get(), 1024);
    else
        std::memset(buffer, 0, 1024);
}

void CopyGreyIndexMap(uint8_t* buffer) { std::memcpy(buffer, g_screen.maps.greyIndexMap, 256); }

void FreeScreenPalettes()
{
    // Whatever was made, also when the screen changed depth since.
    FreeEnginePalettes();
    g_screen.installedKind = -1;
    g_screen.tint = 0xFFFFFFFFu;
}

// ---- Palette windows ----------------------------------------------------------

void RegisterPaletteWindow(HWND window)
{
    // Takes the first free slot. With all 20 in use the window is not recorded and the count does
    // not change. A window registered twice takes two slots and needs two removals.
    for (auto& slot : g_screen.paletteWindows)
        if (!slot) {
            slot = window;
            ++g_screen.paletteWindowCount;
            return;
        }
}

void UnregisterPaletteWindow(HWND window)
{
    for (auto& slot : g_screen.paletteWindows)
        if (slot && slot == window) {
            // Slots are not moved up, so gaps can appear; a walk over the windows has to cover
            // every slot rather than stop at the count.
            slot = nullptr;
            --g_screen.paletteWindowCount;
            return;
        }
}

int CountPaletteWindows() { return g_screen.paletteWindowCount; }

HWND GetPaletteWindowSlot(int slot)
{
    return slot >= 0 && slot < kPaletteWindowSlots ? g_screen.paletteWindows[slot] : nullptr;
}

// Hands out the live tables, so their contents change with the next install, probe or capability
// reading.
const ScreenMaps& GetScreenMaps() { return g_screen.maps; }

// ---- The screen palette under construction ----------------------------------

uint8_t* ScreenPaletteEntries() { return g_screenPaletteEntries; }

int FillScreenColorCube(int count, int start, int skip)
{
    if (skip != 0)
        return 0;
    const int levels = count == 216 ? 6 : 5;
    const int written = levels * levels * levels;
    // Entries past the end of the palette are not written.
    const int first = start < 0 ? 0 : start;
    // The answer is the full cube size even when the end is cut off: count 216 from entry 100
    // writes 156 entries and still answers 216.
    for (int i = 0; i < written && first + i < 256; ++i) {
        const int r = i / (levels * levels), g = i / levels % levels, b = i % levels;
        uint8_t* e = g_screenPaletteEntries + 4 * (first + i);
        // Integer division gives the levels: with five of them, level 1 is 255 / 4 = 63 and level
        // 3 is 765 / 4 = 191.
        e[0] = static_cast<uint8_t>(r * 255 / (levels - 1));
        e[1] = static_cast<uint8_t>(g * 255 / (levels - 1));
        e[2] = static_cast<uint8_t>(b * 255 / (levels - 1));
        e[3] = 0;
    }
    return written;
}

int MatchScreenPaletteToImagePalette(uint8_t* screenPalette, uint8_t* displayTable, uint8_t* indexMap,
                                     const ImageDescriptorRecord* image, uint32_t tint)
{
    if (image == nullptr)
        return 0;
    // A copy with four bytes per entry and the fourth left at 0, the layout NearestEntry expects.
    uint8_t work[256 * 4] = {};
    for (int i = 0; i < 256; ++i)
        std::memcpy(work + 4 * i, image->palette.entries[i], 3);
    const int count = std::min<int>(image->palette.count, 256);
    if (screenPalette != nullptr) {
        auto fit = [&](int entry, int red, int green, int blue) {
            // The entry written is one of the image's own colours, not the cube colour asked for,
            // so several screen entries can be the same.
            std::memcpy(screenPalette + 4 * entry, work + 4 * NearestEntry(work, count, red, green, blue), 4);
        };
        for (int i = 0; i < 216; ++i)
            fit(i, i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51);
        for (int i = 0; i < 10; ++i)
            fit(216 + i, kExtraGreys[i], kExtraGreys[i], kExtraGreys[i]);
    }
    if (displayTable != nullptr) {
        // Screen entries of the greys 0, 17, 34 up to 255: the multiples of 51 come from the cube
        // diagonal (43, 86, 129, 172, 215), the others from entries 216 to 225. They fill display
        // entries 216 to 231.
        constexpr uint8_t kGreySteps[16] = {0, 216, 217, 43, 218, 219, 86, 220, 221, 129, 222, 223, 172, 224, 225, 215};
        for (int i = 0; i < 216; ++i)
            displayTable[i] = static_cast<uint8_t>(i);
        std::memcpy(displayTable + 216, kGreySteps, 16);
        for (int k = 0; k < 16; ++k) {
            int c[3];
            for (int channel = 0; channel < 3; ++channel) {
                const int t = static_cast<int>((tint >> (8 * channel)) & 0xFF);
                // Brightens each non-zero channel by up to 17 x 15 / 2 = 127 and stops at 255: a
                // channel of 200 reaches 255 at step 7. Zero channels stay zero, which keeps the
                // hue.
                c[channel] = t == 0 ? 0 : std::min(255, t + 17 * k / 2);
            }
            // The search runs over the palette fitted above, so the fitting has to come first;
            // without a screen palette the entry is 0. The last step lands at 232 + 15 = 247.
            displayTable[232 + k] = static_cast<uint8_t>(
                screenPalette != nullptr ? NearestEntry(screenPalette, 226, c[0], c[1], c[2]) : 0);
        }
    }
    if (indexMap != nullptr) {
        // Covers all 256 entries, including those past the image's palette count.
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = work + 4 * i;
            indexMap[i] = static_cast<uint8_t>(screenPalette != nullptr ? NearestEntry(screenPalette, 226, e[0], e[1], e[2]) : 0);
        }
    }
    return image->palette.count;
}
