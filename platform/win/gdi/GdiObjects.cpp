/*
 * Keeps the registry of live drawing objects and implements creating, querying and deleting pens
 * and brushes, along with the stock objects. A handle is the address of its object, and the
 * registry decides whether that address still counts. Creation functions build an object and pass
 * it to Register; other calls go through Lookup or Get before they touch it. DC states hold
 * objects by a count kept with Ref and Unref, and a delete requested while the count is above zero
 * is carried out by the Unref that brings it to zero.
 */
#include "platform/win/gdi/GdiInternal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vl::platform::gdi {

namespace {

// A static inside a function is built on first use, so objects can be registered during static
// initialisation of another source file.
std::unordered_set<GdiObject*>& Live()
{
    static std::unordered_set<GdiObject*> live;
    return live;
}

} // namespace

// The destructor is virtual because Destroy deletes each kind of object through this base type.
GdiObject::~GdiObject() = default;

// From here on the registry decides the object's lifetime: it is freed through Destroy, not by a
// direct delete, which would leave a dangling entry.
HGDIOBJ Register(GdiObject* object)
{
    Live().insert(object);
    return static_cast<HGDIOBJ>(object);
}

GdiObject* Lookup(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    auto* o = static_cast<GdiObject*>(handle);
    // The address is merely looked up in the set and not followed, so a handle to an object
    // already freed gives null instead of a read of freed memory.
    return Live().count(o) ? o : nullptr;
}

void Destroy(GdiObject* object)
{
    // Erasing comes first and tells whether the object was registered; an unknown pointer is left
    // alone.
    if (Live().erase(object))
        delete object;
}

int LiveObjectCount()
{
    int count = 0;
    for (const GdiObject* o : Live())
        count += o->stock ? 0 : 1;
    return count;
}

void Ref(HGDIOBJ handle)
{
    if (GdiObject* o = Lookup(handle))
        ++o->selected;
}

void Unref(HGDIOBJ handle)
{
    GdiObject* o = Lookup(handle);
    if (!o)
        return;
    // The count is held at zero or above, so a surplus call cannot drive it negative.
    o->selected = std::max(0, o->selected - 1);
    // Completes a DeleteObject that found the object still selected. The pointer must not be used
    // after this.
    if (o->selected == 0 && o->deletePending)
        Destroy(o);
}

// Takes one count for each object the state names; null handles are passed over by Lookup. Each
// call needs a matching UnrefState, or the objects stay marked as selected and a later delete
// remains pending.
void RefState(const DcState& st)
{
    Ref(st.pen);
    Ref(st.brush);
    Ref(st.font);
    Ref(st.palette);
}

void UnrefState(const DcState& st)
{
    Unref(st.pen);
    Unref(st.brush);
    Unref(st.font);
    Unref(st.palette);
}

namespace {

// Marks the object as stock before registering it, and returns the typed pointer so the callers
// need no cast.
template <class T> T* MakeStock(T* o)
{
    o->stock = true;
    Register(o);
    return o;
}

BrushObject* StockBrush(COLORREF c, int style = BS_SOLID)
{
    auto* b = new BrushObject();
    b->style = style;
    b->color = c;
    return MakeStock(b);
}

PenObject* StockPen(COLORREF c, int style = PS_SOLID)
{
    auto* p = new PenObject();
    p->style = style;
    p->color = c;
    return MakeStock(p);
}

} // namespace

HBITMAP DefaultBitmap()
{
    // Built once and shared by each caller. Pixel value 0 is black and 1 is white.
    static BitmapObject* bm = [] {
        auto* b = new BitmapObject();
        b->surface.Resize(1, 1, 1);
        b->surface.colors[0] = RGBQUAD{0, 0, 0, 0};
        b->surface.colors[1] = RGBQUAD{255, 255, 255, 0};
        b->monochrome = true;
        return MakeStock(b);
    }();
    return static_cast<HBITMAP>(static_cast<HGDIOBJ>(bm));
}

} // namespace vl::platform::gdi

using namespace vl::platform;
using namespace vl::platform::gdi;

HGDIOBJ GetStockObject(int index)
{
    static GdiObject* stock[20] = {};
    static bool made = false;
    // Brushes and pens are made together on the first call. The palette and the fonts come from
    // their own functions, so their slots in the table stay null.
    if (!made) {
        made = true;
        stock[WHITE_BRUSH] = StockBrush(RGB(255, 255, 255));
        stock[LTGRAY_BRUSH] = StockBrush(RGB(192, 192, 192));
        stock[GRAY_BRUSH] = StockBrush(RGB(128, 128, 128));
        stock[DKGRAY_BRUSH] = StockBrush(RGB(64, 64, 64));
        stock[BLACK_BRUSH] = StockBrush(RGB(0, 0, 0));
        stock[NULL_BRUSH] = StockBrush(0, BS_NULL);
        stock[WHITE_PEN] = StockPen(RGB(255, 255, 255));
        stock[BLACK_PEN] = StockPen(RGB(0, 0, 0));
        stock[NULL_PEN] = StockPen(0, PS_NULL);
        stock[DC_BRUSH] = StockBrush(RGB(255, 255, 255));
        stock[DC_PEN] = StockPen(RGB(0, 0, 0));
    }
    // The table has 20 slots, but index 9 names no stock object.
    if (index < 0 || index >= 20 || index == 9)
        return nullptr;
    // The palette's index lies among the font indices, so it is answered before the range test for
    // fonts.
    if (index == DEFAULT_PALETTE)
        return DefaultPalette();
    if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != DEFAULT_PALETTE)
        return StockFont(index);
    return stock[index];
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    int kind = style & PS_STYLE_MASK;
    if (kind > PS_INSIDEFRAME)
        return nullptr;
    auto* p = new PenObject();
    p->style = kind;
    // A width of 0 becomes 1 and a negative one loses its sign, so -3 gives a pen 3 wide.
    p->width = std::max(1, std::abs(width));
    // Styled pens are always one pixel wide.
    if (kind >= PS_DASH && kind <= PS_DASHDOTDOT)
        p->width = 1;
    p->color = color;
    return static_cast<HPEN>(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new BrushObject();
    b->style = BS_SOLID;
    b->color = color;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* b = new BrushObject();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = color;
    return static_cast<HBRUSH>(Register(b));
}

// Makes a private 8 x 8 copy with its own colour table, so the brush does not depend on the bitmap
// after this call. Empty or unknown bitmaps are refused, which also keeps the size from being 0 in
// the remainders below.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto* bm = Get<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm || bm->surface.width <= 0 || bm->surface.height <= 0)
        return nullptr;
    auto* b = new BrushObject();
    b->style = BS_PATTERN;
    b->monoPattern = bm->monochrome;
    auto pat = std::make_shared<Surface>(8, 8, bm->surface.bitsPerPixel);
    pat->colors = bm->surface.colors;
    // The remainder repeats a bitmap smaller than 8 x 8: with a width of 4, column 5 is read from
    // column 1. Of a larger one, the top-left corner is taken.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            WritePixel(*pat, x, y, ReadPixel(bm->surface, x % bm->surface.width, y % bm->surface.height));
    b->pattern = std::move(pat);
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush)
        return nullptr;
    // The meaning of lbHatch depends on the style: a hatch number for BS_HATCHED, a bitmap handle
    // for BS_PATTERN, and unused for the others accepted here.
    switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_NULL: {
        auto* b = new BrushObject();
        b->style = BS_NULL;
        return static_cast<HBRUSH>(Register(b));
    }
    default: return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* o = Lookup(object);
    if (!o)
        return FALSE;
    // Deleting a stock object reports success but leaves it in place, since it is shared.
    if (o->stock)
        return TRUE;
    // DCs are not deleted through this call.
    if (o->type == OBJ_DC)
        return FALSE;
    // An object still selected into a DC stays usable there and is freed
    // when the last DC lets it go.
    if (o->selected > 0) {
        o->deletePending = true;
        return TRUE;
    }
    Destroy(o);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    GdiObject* o = Lookup(object);
    if (!o)
        return 0;
    // Memory DCs are stored with the same type as other DCs and are told apart here by their kind.
    if (o->type == OBJ_DC && static_cast<DcObject*>(o)->kind == DcKind::Memory)
        return OBJ_MEMDC;
    return o->type;
}

DWORD GetGuiResources(HANDLE /*process*/, DWORD flags)
{
    return flags == GR_GDIOBJECTS ? static_cast<DWORD>(LiveObjectCount()) : 0;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* o = Lookup(object);
    if (!o || size < 0)
        return 0;
    // Common ending for the cases below: without a buffer it returns the size needed, otherwise it
    // copies as much as fits and returns that number of bytes.
    auto give = [&](const void* data, int bytes) {
        if (!buffer)
            return bytes;
        int n = std::min(size, bytes);
        std::memcpy(buffer, data, static_cast<size_t>(n));
        return n;
    };
    switch (o->type) {
    case OBJ_PEN: {
        auto* p = static_cast<PenObject*>(o);
        LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
        return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<BrushObject*>(o);
        LOGBRUSH lb{static_cast<UINT>(b->style), b->color, static_cast<uintptr_t>(b->hatch)};
        return give(&lb, sizeof lb);
    }
    // Device bitmap rows are rounded up to 16 bits: 17 pixels at 1 bit give ((17 + 15) / 16) * 2 =
    // 4 bytes. For DIB sections bmBits points at the surface's own pixels, not at a copy.
    case OBJ_BITMAP: {
        auto* b = static_cast<BitmapObject*>(o);
        BITMAP bm{};
        bm.bmWidth = b->surface.width;
        bm.bmHeight = b->surface.height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(b->surface.bitsPerPixel);
        // Device bitmaps report word-aligned rows; DIB sections their own.
        bm.bmWidthBytes = b->dibSection ? b->surface.stride : ((b->surface.width * b->surface.bitsPerPixel + 15) / 16) * 2;
        bm.bmBits = b->dibSection ? b->surface.pixels.data() : nullptr;
        // The longer structure is given only when the buffer can hold all of it; a smaller or null
        // buffer gets the BITMAP answer.
        if (b->dibSection && buffer && size >= static_cast<int>(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = b->surface.width;
            // A negative height marks rows stored from the top down.
            ds.dsBmih.biHeight = b->surface.bottomUp ? b->surface.height : -b->surface.height;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = static_cast<WORD>(b->surface.bitsPerPixel);
            ds.dsBmih.biSizeImage = static_cast<DWORD>(b->surface.pixels.size());
            ds.dsBmih.biClrUsed = static_cast<DWORD>(b->surface.colors.size());
            return give(&ds, sizeof ds);
        }
        return give(&bm, sizeof bm);
    }
    case OBJ_PAL: {
        // A palette answers with its number of entries, not with the entries themselves.
        WORD n = static_cast<WORD>(static_cast<PaletteObject*>(o)->entries.size());
        return give(&n, sizeof n);
    }
    case OBJ_FONT: return GetFontObject(o, size, buffer);
    default: return 0;
    }
}
