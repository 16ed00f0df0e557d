// Inside the drawing layer: the objects behind GDI handles, the region
// arithmetic and the DC record. Only the layer's own files include this.
#pragma once

#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiObjects.h"
#include "platform/win/Surface.h"

#include <array>
#include <memory>
#include <vector>

namespace vl::platform::gdi {

// A set of pixels as y-x banded rectangles: sorted by top, rectangles of a
// band share top and bottom, lie left to right and neither overlap nor touch;
// vertically adjacent bands with the same spans are merged.
class Region {
public:
    std::vector<RECT> rects;

    Region() = default;
    explicit Region(const RECT& r) { SetRect(r); }
    void SetRect(const RECT& r);
    bool Empty() const { return rects.empty(); }
    RECT Box() const;
    int Kind() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
    void Offset(int dx, int dy);
    bool Contains(int x, int y) const;
    bool Touches(const RECT& r) const;
    bool operator==(const Region& o) const;

    static Region Combine(const Region& a, const Region& b, int mode);
    // Builds a region from per-row spans: spans[i] lists the [x0, x1) pairs
    // of row top + i, sorted and disjoint.
    static Region FromRows(int top, const std::vector<std::vector<std::pair<int, int>>>& spans);
    static Region Polygon(const POINT* const* polys, const int* counts, int polygons, int fillMode);
    static Region Ellipse(const RECT& box);
    static Region RoundRect(const RECT& box, int ew, int eh);
};

struct GdiObject {
    DWORD type;
    bool stock = false;
    int selected = 0; // how many DC states (current or saved) hold it
    bool deletePending = false; // deleted while selected: freed when the last DC lets go
    explicit GdiObject(DWORD t) : type(t) {}
    virtual ~GdiObject();
};

HGDIOBJ Register(GdiObject* object);
// Objects held by DC states (current or saved) cannot be deleted.
void Ref(HGDIOBJ handle);
void Unref(HGDIOBJ handle);
void RefState(const struct DcState& st);
void UnrefState(const struct DcState& st);
HBITMAP DefaultBitmap(); // the 1 x 1 monochrome bitmap of a new memory DC
HGDIOBJ StockFont(int index);
HPALETTE DefaultPalette();
int GetFontObject(GdiObject* font, int size, LPVOID buffer);
GdiObject* Lookup(HGDIOBJ handle);
int LiveObjectCount(); // registered objects that are not stock objects
void Destroy(GdiObject* object); // removes it from the registry and frees it
template <class T> T* Get(HGDIOBJ handle, DWORD type)
{
    GdiObject* o = Lookup(handle);
    return o && o->type == type ? static_cast<T*>(o) : nullptr;
}

struct RegionObject : GdiObject {
    Region rgn;
    RegionObject() : GdiObject(OBJ_REGION) {}
};

struct PenObject : GdiObject {
    int style = 0;     // PS_ values
    int width = 1;
    COLORREF color = 0;
    PenObject() : GdiObject(OBJ_PEN) {}
};

struct BitmapObject;

struct BrushObject : GdiObject {
    int style = 0;  // BS_ values
    int hatch = 0;
    COLORREF color = 0;
    // Pattern brushes keep their own 8 x 8 copy of the pattern.
    std::shared_ptr<Surface> pattern;
    bool monoPattern = false; // a 1-bit pattern takes the DC's text and background colours
    BrushObject() : GdiObject(OBJ_BRUSH) {}
};

struct BitmapObject : GdiObject {
    Surface surface;
    bool monochrome = false;     // a 1-bit device bitmap: converted by text and background colour
    bool dibSection = false;
    bool deviceIndices = false;  // an 8-bit device bitmap of a palette screen: holds system palette indices
    int planes = 1;
    BitmapObject() : GdiObject(OBJ_BITMAP) {}
};

struct PaletteObject : GdiObject {
    std::vector<std::array<BYTE, 4>> entries; // red, green, blue, flags
    std::vector<int> mapping;                 // logical index -> device index after realising
    unsigned version = 1;                     // bumped when entries change
    PaletteObject() : GdiObject(OBJ_PAL) {}
};

struct FontObject;

enum class DcKind { Surface, Memory, Info, Screen };

struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    UINT textAlign = 0;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT brushOrg{0, 0};
    POINT pos{0, 0};
    int textCharExtra = 0;
    bool hasClip = false;
    Region clip; // device coordinates (before the DC's origin on its surface)
};

struct DcObject : GdiObject {
    DcKind kind = DcKind::Surface;
    Surface* surface = nullptr;
    POINT origin{0, 0};
    bool hasVisible = false;
    Region visible; // surface coordinates
    HBITMAP bitmap = nullptr; // memory DCs
    DcState st;
    std::vector<DcState> saved;
    bool paletteForeground = false;
    std::vector<std::pair<int, int>> caps; // GetDeviceCaps answers of the device this DC stands for
    // Where drawing may land, in surface coordinates; rebuilt when stale.
    Region effective;
    bool effectiveStale = true;
    int effectiveWidth = -1; // the surface size the cached region was cut to
    int effectiveHeight = -1;
    DcObject() : GdiObject(OBJ_DC) {}
    ~DcObject() override;
};

DcObject* GetDc(HDC dc);
const Region& EffectiveClip(DcObject& dc);
inline void Invalidate(DcObject& dc) { dc.effectiveStale = true; }

// Logical to surface coordinates of a DC.
POINT ToDevice(const DcObject& dc, int x, int y);
// A logical length along x or y to device units (sign kept).
int ScaleX(const DcObject& dc, int v);
int MulDivRound(int v, int num, int den);
int ScaleY(const DcObject& dc, int v);
RECT ToSurfaceRect(const DcObject& dc, const RECT& logical); // normalised

// Pixel formats.
uint32_t ColorToPixel(const Surface& s, COLORREF rgb);
COLORREF PixelToColor(const Surface& s, uint32_t pixel);
uint32_t PixelMask(const Surface& s);
uint32_t ReadPixel(const Surface& s, int x, int y);
void WritePixel(Surface& s, int x, int y, uint32_t v);
// Whole rows as one 32-bit value per pixel in the surface's own format.
void UnpackRow(const Surface& s, int y, int x, int n, uint32_t* out);
void PackRow(Surface& s, int y, int x, int n, const uint32_t* in);
// A COLORREF of this DC (PALETTEINDEX and PALETTERGB resolved) as a pixel.
uint32_t DcColorToPixel(DcObject& dc, COLORREF color);
COLORREF ResolveColor(DcObject& dc, COLORREF color); // to a plain RGB
int NearestIndex(const RGBQUAD* table, int count, COLORREF rgb);

// The screen's system palette state (8-bit screens).
struct SystemPalette {
    std::array<std::array<BYTE, 4>, 256> entries{}; // r, g, b, flags
    std::array<bool, 256> used{};                    // taken by a realised logical palette
    HPALETTE foreground = nullptr;                   // the palette realised in the foreground last
    unsigned foregroundVersion = 0;
};
SystemPalette& SystemPal();
bool ScreenHasPalette();
void SyncDeviceTable(Surface& s); // copies the system palette into a device bitmap's table

} // namespace vl::platform::gdi
