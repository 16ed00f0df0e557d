// The screen surface, its emulated formats, the system palette of an 8-bit
// screen and the device capabilities the layer answers.
#include "platform/win/gdi/GdiInternal.h"

#include <algorithm>

namespace vl::platform {

// Keeps the single screen surface and everything derived from its format: the pending damage
// rectangle, the 256-entry system palette, the colour tables of low-depth surfaces and the answers
// of GetDeviceCaps. SetScreenFormat resizes the surface, resets the system palette, refills the
// colour table and then marks the whole screen as damaged. Drawing code reports changed areas
// through NoteScreenDamage, and TakeScreenDamage hands over their union and starts afresh. The
// screen, the system palette and the default palette are function-local statics, built on first
// use.
Surface& ScreenSurface()
{
    static Surface screen(1024, 768, 32);
    return screen;
}

namespace {

RECT g_damage{0, 0, 0, 0};

} // namespace

// Damage is one bounding box, not a list: noting (0,0,10,10) and then (100,100,110,110) leaves
// (0,0,110,110), which also covers untouched pixels. Empty areas and surfaces other than the
// screen are ignored, so callers may report every drawing without checking the target.
void NoteScreenDamage(const Surface* surface, const RECT& area)
{
    if (surface != &ScreenSurface() || area.right <= area.left || area.bottom <= area.top)
        return;
    if (g_damage.right <= g_damage.left || g_damage.bottom <= g_damage.top) {
        g_damage = area;
        return;
    }
    g_damage.left = std::min(g_damage.left, area.left);
    g_damage.top = std::min(g_damage.top, area.top);
    g_damage.right = std::max(g_damage.right, area.right);
    g_damage.bottom = std::max(g_damage.bottom, area.bottom);
}

// Clipping to the screen happens here and not when damage is noted, so a box recorded before the
// screen shrank still comes out within the current size. The pending box is cleared even when the
// result is false or area is null.
bool TakeScreenDamage(RECT* area)
{
    const Surface& s = ScreenSurface();
    RECT d{std::max<LONG>(g_damage.left, 0), std::max<LONG>(g_damage.top, 0), std::min<LONG>(g_damage.right, s.width),
           std::min<LONG>(g_damage.bottom, s.height)};
    g_damage = RECT{0, 0, 0, 0};
    if (d.right <= d.left || d.bottom <= d.top)
        return false;
    if (area != nullptr)
        *area = d;
    return true;
}

namespace gdi {

namespace {

// The 20 static colours: the first ten sit at 0-9, the last ten at 246-255.
constexpr BYTE kStatic[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

constexpr BYTE kVga[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The second ten slots are shifted to the top of the palette: k = 10 gives 246 and k = 19 gives
// 255.
int StaticSlot(int k) { return k < 10 ? k : 236 + k; }

void ResetSystemPalette(SystemPalette& sys)
{
    // Starting from a fresh object drops whatever the 236 slots between the static colours held.
    sys = SystemPalette();
    for (int k = 0; k < 20; ++k) {
        int slot = StaticSlot(k);
        sys.entries[slot] = {kStatic[k][0], kStatic[k][1], kStatic[k][2], 0};
    }
}

} // namespace

SystemPalette& SystemPal()
{
    static SystemPalette sys = [] {
        SystemPalette s;
        ResetSystemPalette(s);
        return s;
    }();
    return sys;
}

bool ScreenHasPalette() { return ScreenSurface().bitsPerPixel == 8; }

void SyncDeviceTable(Surface& s)
{
    auto& sys = SystemPal();
    s.colors.resize(256);
    // RGBQUAD starts with blue while the palette entries start with red, hence the order 2, 1, 0.
    for (int i = 0; i < 256; ++i)
        s.colors[i] = RGBQUAD{sys.entries[i][2], sys.entries[i][1], sys.entries[i][0], 0};
}

// The 1-bit and 4-bit cases write by index and need a table that already has 2 or 16 entries; only
// the 8-bit case sizes the table itself. At other depths the table is left alone.
void FillStandardTable(Surface& s)
{
    if (s.bitsPerPixel == 1) {
        s.colors[0] = RGBQUAD{0, 0, 0, 0};
        s.colors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (s.bitsPerPixel == 4) {
        for (int i = 0; i < 16; ++i)
            s.colors[i] = RGBQUAD{kVga[i][2], kVga[i][1], kVga[i][0], 0};
    } else if (s.bitsPerPixel == 8) {
        SyncDeviceTable(s);
    }
}

HPALETTE DefaultPalette()
{
    static PaletteObject* pal = [] {
        auto* p = new PaletteObject();
        p->stock = true;
        for (int k = 0; k < 20; ++k) {
            p->entries.push_back({kStatic[k][0], kStatic[k][1], kStatic[k][2], 0});
            // The mapping is filled in at once with the fixed static slots. UnrealizeObject skips
            // stock palettes, so it stays valid.
            p->mapping.push_back(StaticSlot(k));
        }
        Register(p);
        return p;
    }();
    return static_cast<HPALETTE>(static_cast<HGDIOBJ>(pal));
}

} // namespace gdi

bool SetScreenFormat(int width, int height, int bits)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 32)
        return false;
    Surface& s = ScreenSurface();
    s.Resize(width, height, bits);
    // The palette has to be reset before the table is filled, because an 8-bit screen copies its
    // table from it.
    gdi::ResetSystemPalette(gdi::SystemPal());
    gdi::FillStandardTable(s);
    NoteScreenDamage(&s, RECT{0, 0, s.width, s.height});
    return true;
}

} // namespace vl::platform

using namespace vl::platform;
using namespace vl::platform::gdi;

int GetDeviceCaps(HDC hdc, int index)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return 0;
    // Values stored in the DC win over the computed ones. All the rest describe the screen, even
    // when the DC draws on another surface.
    for (auto& c : dc->caps)
        if (c.first == index)
            return c.second;
    const Surface& s = ScreenSurface();
    int bits = s.bitsPerPixel;
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 pixels per inch, in integer arithmetic: 1024 * 254 / 960 gives 270.
    case HORZSIZE: return s.width * 254 / 960;
    case VERTSIZE: return s.height * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES: return s.width;
    case VERTRES:
    case DESKTOPVERTRES: return s.height;
    case BITSPIXEL: return bits == 32 ? 24 : bits;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return bits <= 8 ? (1 << bits) : -1;
    case NUMFONTS: return 0;
    case NUMCOLORS: return bits == 8 ? 20 : bits < 8 ? (1 << bits) : -1;
    case CURVECAPS: return CC_CIRCLES | CC_ELLIPSES | CC_ROUNDRECT;
    case LINECAPS: return LC_POLYLINE | LC_STYLED;
    case POLYGONALCAPS: return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON;
    case TEXTCAPS: return TC_RA_ABLE;
    case CLIPCAPS: return CP_RECTANGLE;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (bits == 8 ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the 36 by 36 aspect, about 50.9, rounded up.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return bits == 8 ? 256 : 0;
    case NUMRESERVED: return bits == 8 ? 20 : 0;
    case COLORRES: return bits == 8 ? 18 : bits == 16 ? 15 : bits == 32 ? 24 : bits;
    case VREFRESH: return 60;
    case BLTALIGNMENT: return 0;
    default: return 0;
    }
}
