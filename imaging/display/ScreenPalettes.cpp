// Screen capabilities, display gamma and the engine palette of 8-bit screens.
#include "imaging/display/ScreenPalettes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"

namespace {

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

Capabilities g_caps;
HINSTANCE g_instance = nullptr;

int16_t g_gamma = 0;
uint8_t g_gammaTable[256];
bool g_gammaIdentity = true;

ScreenMaps g_maps;
uint8_t g_entryDevice[256]; // device index each engine palette entry received (last probe)

PALETTEENTRY* g_logical = nullptr; // 256 entries, the source of the engine palette
HPALETTE g_enginePalette = nullptr;
HPALETTE g_explicitPalette = nullptr;
int g_installedKind = -1;
int g_installedTag = 0;
uint32_t g_tint = 0xFFFFFFFFu; // colour of the window the palette was chosen for
uint32_t g_probeTint = 0;      // colour of the window last realised in
int g_previewKind = 0;
bool g_previewing = false;
bool g_animating = false;
int g_animationAllowed = 0;
int g_windowPalettePrepared = 0;
uint16_t g_nextTag = 2;
HWND g_owner = nullptr;

HWND g_paletteWindows[kPaletteWindowSlots];
int g_paletteWindowCount = 0;

constexpr int kEnginePaletteSize = 226;

constexpr uint8_t kExtraGreys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};

BYTE TintChannel(uint32_t tint, int shift, int t)
{
    int c = (tint >> shift) & 0xFF;
    return static_cast<BYTE>(c == 0 ? 0 : ((c + t) & 0xFF));
}

// Entries of the 5 x 5 x 5 or 6 x 6 x 6 cube, red slowest.
void FillUniformCubePalette(PALETTEENTRY* entries, int count, BYTE flag)
{
    int levels = count == 216 ? 6 : 5;
    for (int i = 0; i < count; ++i) {
        int r = i / (levels * levels), g = i / levels % levels, b = i % levels;
        auto level = [levels](int l) { return static_cast<BYTE>(l * 255 / (levels - 1)); };
        entries[i] = PALETTEENTRY{level(r), level(g), level(b), flag};
    }
}

// Builds every table that names engine palette entries from the device
// index each entry received (the identity before the first probe).
void RebuildMaps(const uint8_t* dev)
{
    ScreenMaps& m = g_maps;
    if (g_installedKind == kPaletteKindCube) {
        for (int i = 0; i < kEnginePaletteSize; ++i)
            m.cubeMap[i] = dev[i];
        for (int run = 0; run < 16; ++run) {
            int entry = run == 15 ? 215 : (run % 3 == 0 ? 43 * (run / 3) : 216 + 2 * (run / 3) + (run % 3 - 1));
            std::memset(m.greyMap + run * 8, dev[entry], 8);
        }
        uint32_t tint = g_probeTint & 0xFFFFFF;
        if (tint == 0xFFFFFF || tint == 0) {
            std::memcpy(m.greyMap + 128, m.greyMap, 128);
        } else {
            // The grey steps of the tinted channels: level k as a cube level.
            for (int k = 0; k < 128; ++k) {
                int level = (k * 2 * 5 + 127) / 255;
                int r = (tint & 0xFF) ? level : 0, g = (tint & 0xFF00) ? level : 0, b = (tint & 0xFF0000) ? level : 0;
                m.greyMap[128 + k] = dev[r * 36 + g * 6 + b];
            }
        }
        for (int i = 0; i < kEnginePaletteSize; ++i)
            m.greyIndexMap[i] = dev[i];
        m.levels = 6;
    } else {
        for (int i = 0; i < 125; ++i)
            m.cubeMap[i] = dev[i];
        for (int k = 0; k < 64; ++k)
            m.greyMap[2 * k] = m.greyMap[2 * k + 1] = dev[125 + k];
        for (int k = 0; k < 32; ++k)
            std::memset(m.greyMap + 128 + 4 * k, dev[189 + k], 4);
        // Images that carry the 6 x 6 x 6 palette: each cube colour to the
        // nearest 5-level cube entry, greys to the grey ramp.
        for (int i = 0; i < 216; ++i) {
            int r = i / 36, g = i / 6 % 6, b = i % 6;
            if (r == g && g == b)
                m.greyIndexMap[i] = m.greyMap[r * 127 / 5];
            else
                m.greyIndexMap[i] = dev[((r * 5 + 2) / 6) * 25 + ((g * 5 + 2) / 6) * 5 + (b * 5 + 2) / 6];
        }
        constexpr int kGreyLevels[10] = {8, 17, 34, 42, 59, 68, 85, 93, 110, 119};
        for (int i = 0; i < 10; ++i)
            m.greyIndexMap[216 + i] = m.greyMap[kGreyLevels[i]];
        m.levels = 5;
    }
}

void IdentityDevice()
{
    for (int i = 0; i < 256; ++i)
        g_entryDevice[i] = static_cast<uint8_t>(i);
}

void FreeEnginePalettes()
{
    if (g_explicitPalette) {
        DeleteObject(g_explicitPalette);
        g_explicitPalette = nullptr;
    }
    if (g_enginePalette) {
        DeleteObject(g_enginePalette);
        g_enginePalette = nullptr;
    }
    delete[] g_logical;
    g_logical = nullptr;
}

void CreateExplicitPalette()
{
    if (g_explicitPalette)
        return;
    int count = g_caps.colorCount > 256 ? 256 : (g_caps.colorCount < 2 ? 2 : g_caps.colorCount);
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, 0, PC_EXPLICIT};
    g_explicitPalette = CreatePalette(lp);
}

PALETTEENTRY Gamma(const PALETTEENTRY& e, BYTE flag)
{
    return PALETTEENTRY{g_gammaTable[e.peRed], g_gammaTable[e.peGreen], g_gammaTable[e.peBlue], flag};
}

} // namespace

// ---- Capabilities -----------------------------------------------------------

void InitDisplayDepth(HINSTANCE instance)
{
    g_instance = instance;
    ReadDisplayCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void InitScreenPalettes()
{
    ReadDisplayCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr);
    g_installedKind = -1;
    g_tint = 0xFFFFFFFFu;
    g_previewing = false;
    if (g_caps.depth > 8)
        return;
    if (!g_logical) {
        g_logical = new (std::nothrow) PALETTEENTRY[256];
        if (!g_logical)
            return;
    }
    std::memset(g_logical, 0, sizeof(PALETTEENTRY) * 256);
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

    c.colorCount = (c.rasterCaps & RC_PALETTE) ? sizePalette : numColors;
    if (numColors == 16 || sizePalette == 16)
        c.colorCount = 16;
    c.bitsPerPixel = c.reportedBits;
    if (c.reportedBits >= 15) {
        c.colorCount = 32767;
        c.bitsPerPixel = 32;
    }
    int depth = c.reportedBits * (c.planes > 0 ? c.planes : 1);
    c.depth = depth <= 8 ? depth : (depth <= 16 ? 16 : 32);
    if (c.colorCount == 16) {
        c.rasterCaps &= ~RC_PALETTE;
        c.sixteenColors = true;
        c.depth = 4;
        c.planes = 1;
    }
    g_caps = c;

    SetDisplayGamma(0);

    ScreenMaps& m = g_maps;
    if (c.sixteenColors) {
        m.levels = 2;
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

int GetScreenDepth() { return g_caps.depth; }
int GetScreenWidth() { return g_caps.width; }
int GetScreenHeight() { return g_caps.height; }
int ScreenHasPalette() { return (g_caps.rasterCaps & RC_PALETTE) ? 1 : 0; }
int GetScreenColorCount() { return g_caps.colorCount; }
int GetScreenRasterCaps() { return g_caps.rasterCaps; }
bool IsSixteenColorScreen() { return g_caps.sixteenColors; }

// ---- Gamma ------------------------------------------------------------------

void SetDisplayGamma(int16_t gamma)
{
    if (gamma == 0)
        gamma = (g_caps.reportedBits == 16 || g_caps.reportedBits == 32 || g_caps.depth == 8) ? 140 : 0;
    g_gamma = gamma;
    g_gammaIdentity = gamma <= 0;
    if (g_gammaIdentity) {
        for (int i = 0; i < 256; ++i)
            g_gammaTable[i] = static_cast<uint8_t>(i);
        return;
    }
    double exponent = 100.0 / gamma;
    g_gammaTable[0] = 0;
    for (int i = 1; i < 256; ++i) {
        double v = 255.0 * std::pow((i + 1) / 256.0, exponent);
        g_gammaTable[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : static_cast<int>(v));
    }
    g_gammaIdentity = true;
    for (int i = 0; i < 256; ++i)
        if (g_gammaTable[i] != i)
            g_gammaIdentity = false;
}

int16_t GetDisplayGamma() { return g_gamma; }
void CopyDisplayGammaTable(uint8_t* buffer) { std::memcpy(buffer, g_gammaTable, 256); }
const uint8_t* DisplayGammaTable() { return g_gammaTable; }
bool DisplayGammaIsIdentity() { return g_gammaIdentity; }

// ---- Palette selection ------------------------------------------------------

void SelectScreenPaletteForImage(ImageWindowRecord* window)
{
    if (g_caps.depth != 8 || !g_logical)
        return;
    int kind = kPaletteKindCube;
    if (CountImageWindows() > 0) {
        ImageDescriptorRecord* image = window && window->image ? window->image : GetActiveImage();
        if (image) {
            int view = window ? (window->viewMask & 0xFF) : kViewAllColorChannels;
            if (view == 0x80 || view == 0x10 || view == 0x20 || view == 0x40)
                kind = kPaletteKindTint;
            else if (view == kViewAllColorChannels || view == 0x8F)
                kind = kPaletteKindCube;
            else
                kind = image->type == kImageTypeIndexed ? kPaletteKindCube : kPaletteKindTint;
        }
    }
    uint32_t color = window ? window->color : 0;
    if (kind == g_installedKind && color == g_tint)
        return;
    g_tint = color;
    PALETTEENTRY entries[256] = {};
    int count;
    if (kind == kPaletteKindCube) {
        FillUniformCubePalette(entries, 216, 1);
        for (int i = 0; i < 10; ++i)
            entries[216 + i] = PALETTEENTRY{kExtraGreys[i], kExtraGreys[i], kExtraGreys[i], 1};
        count = 226;
    } else {
        FillUniformCubePalette(entries, 125, 0);
        for (int k = 0; k < 64; ++k) {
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
    g_windowPalettePrepared = 1;
    SelectScreenPaletteForImage(window);
}

int WindowPaletteWasPrepared() { return g_windowPalettePrepared; }

void InstallScreenPalette(const PALETTEENTRY* entries, int count, int kind)
{
    if (count < 0)
        count = 0;
    if (count > 256)
        count = 256;
    if ((g_caps.rasterCaps & RC_PALETTE) && g_caps.colorCount == 256) {
        std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * kEnginePaletteSize);
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = kEnginePaletteSize;
        for (int i = 0; i < kEnginePaletteSize; ++i)
            lp->palPalEntry[i] = i < count ? Gamma(entries[i], 0) : PALETTEENTRY{255, 255, 255, 0};
        if (!g_enginePalette)
            g_enginePalette = CreatePalette(lp);
        else
            SetPaletteEntries(g_enginePalette, 0, kEnginePaletteSize, lp->palPalEntry);
        g_installedKind = kind == kPaletteKindCube ? kPaletteKindCube : kPaletteKindTint;
        g_installedTag = g_installedKind == kPaletteKindCube ? 1 : 0;
        IdentityDevice();
        RebuildMaps(g_entryDevice);
    }
    if (g_logical) {
        std::memset(g_logical, 0, sizeof(PALETTEENTRY) * 256);
        std::memcpy(g_logical, entries, sizeof(PALETTEENTRY) * static_cast<size_t>(count));
    }
    if (g_owner)
        SendMessage(g_owner, WM_QUERYNEWPALETTE, 0, 0);
}

void BuildFixedScreenPalette(uint8_t* buffer, int kind)
{
    int count = kind == kPaletteKindTint ? 221 : 226;
    buffer[0] = 1;
    buffer[1] = 0;
    buffer[2] = static_cast<uint8_t>(count & 0xFF);
    buffer[3] = static_cast<uint8_t>(count >> 8);
    uint8_t* p = buffer + 4;
    PALETTEENTRY cube[216];
    auto put = [&p](int r, int g, int b) {
        *p++ = static_cast<uint8_t>(r);
        *p++ = static_cast<uint8_t>(g);
        *p++ = static_cast<uint8_t>(b);
    };
    if (kind == kPaletteKindTint) {
        FillUniformCubePalette(cube, 125, 0);
        for (int i = 0; i < 125; ++i)
            put(cube[i].peRed, cube[i].peGreen, cube[i].peBlue);
        for (int k = 0; k < 64; ++k) {
            int v = k == 0 ? 0 : 7 + 4 * (k - 1);
            put(v, v, v);
        }
        for (int i = 0; i < 32; ++i) {
            int t = i == 0 ? 0 : 7 + 4 * (i - 1);
            put(TintChannel(g_tint, 0, t), TintChannel(g_tint, 8, t), TintChannel(g_tint, 16, t));
        }
    } else {
        FillUniformCubePalette(cube, 216, 0);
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
    HPALETTE palette = ScreenHasPalette() ? g_enginePalette : g_explicitPalette;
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
    SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
    if (palette == g_enginePalette) {
        g_probeTint = window->color;
        ProbeSystemPalette(dc);
    }
    if (obtained)
        ReleaseDC(window->window, dc);
}

void RealizeViewPalette(ImageWindowRecord* window)
{
    if (g_caps.depth == 8)
        RealizeEnginePalette(window);
}

int SelectEnginePalette(HDC dc)
{
    if (!g_enginePalette || !dc)
        return 0;
    SelectPalette(dc, g_enginePalette, TRUE);
    if (RealizePalette(dc) == 0)
        return 0;
    ProbeSystemPalette(dc);
    return 1;
}

HPALETTE GetEnginePalette() { return g_enginePalette; }
void SetScreenPaletteOwnerWindow(HWND owner) { g_owner = owner; }

LRESULT HandlePaletteChange(HWND window, UINT message, HWND changedBy)
{
    if (!ScreenHasPalette() || !g_enginePalette)
        return 0;
    if (message == WM_PALETTECHANGED && changedBy == window)
        return 1;
    HDC dc = GetDC(window);
    if (!dc)
        return 0;
    SelectPalette(dc, g_enginePalette, FALSE);
    UINT changed = RealizePalette(dc);
    ProbeSystemPalette(dc);
    ReleaseDC(window, dc);
    if (changed == 0)
        return 0;
    InvalidateRect(window, nullptr, FALSE);
    return 17;
}

int ProbeSystemPalette(HDC dc)
{
    if (!dc || g_installedKind < 0)
        return 0;
    const int n = g_installedKind == kPaletteKindTint ? 221 : kEnginePaletteSize;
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
    bool ok = GetObject(probe, sizeof bm, &bm) != 0 && bm.bmBitsPixel == 8 &&
              GetBitmapBits(probe, static_cast<LONG>(n), readBack) == n;
    DeleteObject(probe);
    if (!ok)
        return 0;
    for (int i = 0; i < n; ++i)
        g_entryDevice[i] = readBack[i];
    RebuildMaps(g_entryDevice);
    return 1;
}

// ---- Animation and previews ----------------------------------------------

void SetPaletteAnimation(int on)
{
    if (!g_enginePalette || !g_logical)
        return;
    PALETTEENTRY entries[kEnginePaletteSize];
    for (int i = 0; i < kEnginePaletteSize; ++i)
        entries[i] = Gamma(g_logical[i], on ? PC_RESERVED : 0);
    SetPaletteEntries(g_enginePalette, 0, kEnginePaletteSize, entries);
}

void BeginPaletteAnimation()
{
    g_animating = true;
    SetPaletteAnimation(1);
}

void EndPaletteAnimation()
{
    g_animating = false;
    SetPaletteAnimation(0);
}

void SetPaletteAnimationAllowed(int value)
{
    g_animationAllowed = value;
    if (!g_enginePalette)
        return;
    PALETTEENTRY entries[kEnginePaletteSize];
    GetPaletteEntries(g_enginePalette, 0, kEnginePaletteSize, entries);
    for (auto& e : entries)
        e.peFlags = value ? PC_RESERVED : 0;
    SetPaletteEntries(g_enginePalette, 0, kEnginePaletteSize, entries);
}

void AnimateEnginePalette(const PALETTEENTRY* entries, int first, int count)
{
    if (!g_enginePalette || !g_logical || first < 0 || count <= 0 || first + count > 256)
        return;
    PALETTEENTRY copy[256];
    std::memcpy(copy, g_logical, sizeof copy);
    for (int i = 0; i < count; ++i)
        copy[first + i] = Gamma(entries[i], PC_RESERVED);
    AnimatePalette(g_enginePalette, static_cast<UINT>(first), static_cast<UINT>(count), copy + first);
}

void BeginPalettePreview() { g_previewing = true; }
void EndPalettePreview() { g_previewing = false; }

void AnimatePreviewPalette(const uint8_t* colours, int kind)
{
    if (g_caps.depth != 8 || !ScreenHasPalette() || !g_logical || !colours)
        return;
    if (kind == kPaletteKindPreview || kind == kPaletteKindCube) {
        int count = kind == kPaletteKindPreview ? 226 : 216;
        for (int i = 0; i < count; ++i)
            g_logical[i] = PALETTEENTRY{colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 1};
        g_previewKind = kind;
        AnimateEnginePalette(g_logical, 0, count);
    } else {
        for (int i = 0; i < 64; ++i)
            g_logical[125 + i] = PALETTEENTRY{colours[i], colours[i], colours[i], 1};
        g_previewKind = 1;
        AnimateEnginePalette(g_logical + 125, 125, 64);
    }
}

int GetScreenPaletteKind() { return g_previewing ? g_previewKind : g_installedKind; }
int GetScreenPaletteTag() { return g_installedTag; }
uint16_t NewPaletteTag() { return g_nextTag++; }

void CopyScreenPalette(uint8_t* buffer)
{
    if (g_logical)
        std::memcpy(buffer, g_logical, 1024);
    else
        std::memset(buffer, 0, 1024);
}

void CopyGreyIndexMap(uint8_t* buffer) { std::memcpy(buffer, g_maps.greyIndexMap, 256); }

void FreeScreenPalettes()
{
    // Whatever was made, also when the screen changed depth since.
    FreeEnginePalettes();
    g_installedKind = -1;
    g_tint = 0xFFFFFFFFu;
}

// ---- Palette windows ----------------------------------------------------------

void RegisterPaletteWindow(HWND window)
{
    for (auto& slot : g_paletteWindows)
        if (!slot) {
            slot = window;
            ++g_paletteWindowCount;
            return;
        }
}

void UnregisterPaletteWindow(HWND window)
{
    for (auto& slot : g_paletteWindows)
        if (slot && slot == window) {
            slot = nullptr;
            --g_paletteWindowCount;
            return;
        }
}

int CountPaletteWindows() { return g_paletteWindowCount; }

HWND GetPaletteWindowSlot(int slot)
{
    return slot >= 0 && slot < kPaletteWindowSlots ? g_paletteWindows[slot] : nullptr;
}

const ScreenMaps& GetScreenMaps() { return g_maps; }
