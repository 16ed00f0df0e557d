// Logical palettes, realising them into the system palette of an 8-bit
// screen, and palette animation.
#include "platform/win/gdi/GdiBlitCore.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace {

// Created on first use, so a handler can be installed before this file's own statics would be
// ready. It starts out empty, which is why RealizePalette tests it before calling.
std::function<void(HDC)>& ChangedHandler()
{
    static std::function<void(HDC)> handler;
    return handler;
}

PaletteObject* Pal(HPALETTE h) { return Get<PaletteObject>(h, OBJ_PAL); }

// The ten lowest and ten highest slots (0 to 9 and 246 to 255) hold the fixed colours. That leaves
// the 236 slots from 10 to 245 for palettes to claim.
bool IsStaticSlot(int i) { return i < 10 || i >= 246; }

void SyncScreen()
{
    Surface& s = ScreenSurface();
    if (s.bitsPerPixel == 8) {
        SyncDeviceTable(s);
        // The same indices now show other colours everywhere.
        NoteScreenDamage(&s, RECT{0, 0, s.width, s.height});
    }
}

// Least squared RGB distance over the fixed slots and those a palette has claimed. Unclaimed slots
// are skipped because a later realisation may overwrite them. On a tie the lowest index wins.
int NearestSystem(const SystemPalette& sys, int r, int g, int b)
{
    int best = 0, bestDist = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        if (!IsStaticSlot(i) && !sys.used[static_cast<size_t>(i)])
            continue;
        auto& e = sys.entries[static_cast<size_t>(i)];
        int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

} // namespace

namespace vl::platform {
// Hands back the previous handler, which is an empty function when none was installed.
std::function<void(HDC)> SetSystemPaletteChangedHandler(std::function<void(HDC)> handler)
{
    return std::exchange(ChangedHandler(), std::move(handler));
}
} // namespace vl::platform

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 1024)
        return nullptr;
    auto* p = new PaletteObject();
    for (UINT i = 0; i < lp->palNumEntries; ++i) {
        const PALETTEENTRY& e = lp->palPalEntry[i];
        p->entries.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
    }
    // -1 marks an entry with no device slot yet; RealizePalette fills these in, and DeviceIndexOf
    // falls back to a colour search while they stand.
    p->mapping.assign(p->entries.size(), -1);
    return static_cast<HPALETTE>(Register(p));
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL forceBackground)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !Pal(hpal))
        return nullptr;
    HPALETTE old = dc->st.palette;
    // The new palette is referenced before the old one is released, so selecting the palette that
    // is already selected cannot drop its last reference.
    Ref(hpal);
    Unref(old);
    dc->st.palette = hpal;
    dc->paletteForeground = !forceBackground;
    return old;
}

// Gives each logical entry a slot of the system palette, recorded in mapping: explicit entries
// name their slot, ordinary ones share a slot of the same colour, the others claim a free slot,
// and when none is left they take the nearest colour. A background palette skips the reset of
// claims, so it gets only what is still unclaimed.
UINT RealizePalette(HDC hdc)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return GDI_ERROR;
    PaletteObject* p = Pal(dc->st.palette);
    if (!p || !ScreenHasPalette() || p->stock)
        return 0;
    SystemPalette& sys = SystemPal();
    HPALETTE h = dc->st.palette;
    if (dc->paletteForeground) {
        // SetPaletteEntries and ResizePalette raise the version, so an edited palette gets past
        // this test and is mapped afresh. AnimatePalette leaves the version alone because it
        // writes the screen slots itself.
        if (sys.foreground == h && sys.foregroundVersion == p->version)
            return 0; // already the foreground palette, as it stands
        // The foreground palette gets first claim on every free entry.
        sys.used.fill(false);
        sys.foreground = h;
        sys.foregroundVersion = p->version;
    }
    UINT changed = 0;
    int nextFree = 10;
    // Hands out unclaimed slots in rising order and -1 once slot 245 is passed. The cursor moves
    // past each slot it returns, so one realisation cannot receive the same slot twice.
    auto takeFree = [&]() -> int {
        while (nextFree < 246 && sys.used[static_cast<size_t>(nextFree)])
            ++nextFree;
        return nextFree < 246 ? nextFree++ : -1;
    };
    for (size_t i = 0; i < p->entries.size(); ++i) {
        auto& e = p->entries[i];
        BYTE flags = e[3];
        if (flags & PC_EXPLICIT) {
            p->mapping[i] = (e[0] | (e[1] << 8)) & 0xFF;
            continue;
        }
        // Reserved and no-collapse entries skip the sharing search and go straight to a slot of
        // their own. Other entries with equal colours end up on one slot, even within the same
        // palette. Slots reserved for animation are refused as matches, since their colour may
        // change under whoever shares them.
        if (!(flags & (PC_RESERVED | PC_NOCOLLAPSE))) {
            int match = -1;
            for (int k = 0; k < 256 && match < 0; ++k) {
                auto& s = sys.entries[static_cast<size_t>(k)];
                if ((IsStaticSlot(k) || sys.used[static_cast<size_t>(k)]) && s[0] == e[0] && s[1] == e[1] && s[2] == e[2] &&
                    !(s[3] & PC_RESERVED))
                    match = k;
            }
            if (match >= 0) {
                p->mapping[i] = match;
                continue;
            }
        }
        int slot = takeFree();
        if (slot < 0) {
            p->mapping[i] = NearestSystem(sys, e[0], e[1], e[2]);
            continue;
        }
        auto& s = sys.entries[static_cast<size_t>(slot)];
        // A claimed slot that already held this colour is not counted, so a realisation that
        // alters no colour returns 0 and triggers neither a screen update nor the handler.
        if (s[0] != e[0] || s[1] != e[1] || s[2] != e[2])
            ++changed;
        s = {e[0], e[1], e[2], static_cast<BYTE>(flags & PC_RESERVED)};
        sys.used[static_cast<size_t>(slot)] = true;
        p->mapping[i] = slot;
    }
    if (changed) {
        // The screen is brought up to date before the handler runs, so whatever the handler draws
        // meets the new colours.
        SyncScreen();
        if (ChangedHandler())
            ChangedHandler()(hdc);
    }
    return changed;
}

UINT SetPaletteEntries(HPALETTE hpal, UINT start, UINT count, const PALETTEENTRY* entries)
{
    PaletteObject* p = Pal(hpal);
    if (!p || p->stock || !entries || start >= p->entries.size())
        return 0;
    // start is below the size here, so the subtraction cannot wrap. With 16 entries, start 12 and
    // count 10, n is 4.
    UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    for (UINT i = 0; i < n; ++i)
        p->entries[start + i] = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue, entries[i].peFlags};
    // The screen does not change yet; the new version makes the next foreground RealizePalette do
    // the work.
    ++p->version;
    return n;
}

UINT GetPaletteEntries(HPALETTE hpal, UINT start, UINT count, PALETTEENTRY* entries)
{
    PaletteObject* p = Pal(hpal);
    if (!p)
        return 0;
    if (!entries)
        return static_cast<UINT>(p->entries.size());
    if (start >= p->entries.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    for (UINT i = 0; i < n; ++i) {
        auto& e = p->entries[start + i];
        entries[i] = PALETTEENTRY{e[0], e[1], e[2], e[3]};
    }
    return n;
}

BOOL ResizePalette(HPALETTE hpal, UINT count)
{
    PaletteObject* p = Pal(hpal);
    if (!p || p->stock || count == 0 || count > 1024)
        return FALSE;
    // Added entries are black, without flags and unmapped. Entries that survive keep their colour
    // and their slot.
    p->entries.resize(count, {0, 0, 0, 0});
    p->mapping.resize(count, -1);
    ++p->version;
    return TRUE;
}

// Changes reserved entries in place and, where they own a reserved slot, the system palette too,
// so pixels already drawn change colour without being redrawn. The result is TRUE even when no
// entry in the range was reserved.
BOOL AnimatePalette(HPALETTE hpal, UINT start, UINT count, const PALETTEENTRY* entries)
{
    PaletteObject* p = Pal(hpal);
    if (!p || !entries || start >= p->entries.size())
        return FALSE;
    UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
    SystemPalette& sys = SystemPal();
    bool screenChanged = false;
    for (UINT i = 0; i < n; ++i) {
        auto& e = p->entries[start + i];
        // Only entries reserved for animation change; the rest stay as they are.
        if (!(e[3] & PC_RESERVED))
            continue;
        // The old flags are kept and the caller's ignored, so the entry stays reserved for the
        // next animation step.
        e = {entries[i].peRed, entries[i].peGreen, entries[i].peBlue, static_cast<BYTE>(e[3])};
        int slot = p->mapping[start + i];
        if (ScreenHasPalette() && slot >= 0 && !IsStaticSlot(slot) && sys.entries[static_cast<size_t>(slot)][3] & PC_RESERVED) {
            sys.entries[static_cast<size_t>(slot)] = {e[0], e[1], e[2], PC_RESERVED};
            screenChanged = true;
        }
    }
    if (screenChanged)
        SyncScreen();
    return TRUE;
}

// Searches the logical palette, not the screen. The strict comparison makes the first of several
// equally near entries win.
UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF color)
{
    PaletteObject* p = Pal(hpal);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    UINT best = 0;
    int bestDist = 1 << 30;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        auto& e = p->entries[i];
        int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

// Answers the colour that would really appear, by converting to a pixel and back. On a 16-bit
// surface a red of 100 becomes 12 in five bits and returns as 99.
COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !dc->surface)
        return CLR_INVALID;
    if (IsPaletteDevice(*dc)) {
        uint32_t v = DcColorToPixel(*dc, color);
        auto& e = SystemPal().entries[v & 0xFF];
        return RGB(e[0], e[1], e[2]);
    }
    COLORREF c = ResolveColor(*dc, color);
    return PixelToColor(*dc->surface, ColorToPixel(*dc->surface, c));
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries)
{
    if (!GetDc(hdc) || !ScreenHasPalette())
        return 0;
    // Without a buffer the answer is the size of the whole system palette.
    if (!entries)
        return 256;
    if (start >= 256)
        return 0;
    UINT n = std::min<UINT>(count, 256 - start);
    auto& sys = SystemPal();
    for (UINT i = 0; i < n; ++i) {
        auto& e = sys.entries[start + i];
        entries[i] = PALETTEENTRY{e[0], e[1], e[2], 0};
    }
    return n;
}

UINT GetSystemPaletteUse(HDC hdc) { return GetDc(hdc) ? SYSPAL_STATIC : SYSPAL_ERROR; }

// The static colours always stay: this screen never gives them up.
UINT SetSystemPaletteUse(HDC hdc, UINT) { return GetDc(hdc) ? SYSPAL_STATIC : SYSPAL_ERROR; }

// Checks the DC and leaves the pixels with the indices they have.
BOOL UpdateColors(HDC hdc) { return GetDc(hdc) ? TRUE : FALSE; }
