// Selecting objects into DCs.
#include "platform/win/gdi/GdiInternal.h"

using namespace vl::platform::gdi;

namespace {

// Puts objects into a DC and returns what they replace. SelectObject chooses by object type: pens,
// brushes and fonts go through Swap, bitmaps through SelectBitmap, and a region goes to
// SelectClipRgn, whose region kind is returned in place of a handle. The new object is referenced
// before the old one is released, so selecting the current object again cannot drop its last
// reference in between. Palettes are not selected here, though GetCurrentObject reports them.
template <class H> HGDIOBJ Swap(H& slot, HGDIOBJ object)
{
    HGDIOBJ old = slot;
    Ref(object);
    Unref(old);
    slot = static_cast<H>(object);
    return old;
}

HGDIOBJ SelectBitmap(DcObject& dc, HGDIOBJ object)
{
    auto* bm = static_cast<BitmapObject*>(Lookup(object));
    if (dc.kind != DcKind::Memory)
        return nullptr;
    // A bitmap can be selected into one memory DC at a time (the shared
    // default bitmap excepted).
    if (bm->selected > 0 && object != static_cast<HGDIOBJ>(dc.bitmap) && !bm->stock)
        return nullptr;
    HGDIOBJ old = dc.bitmap;
    Ref(object);
    Unref(old);
    dc.bitmap = static_cast<HBITMAP>(object);
    // The DC points straight into the bitmap object, so the reference taken above must last as
    // long as the bitmap stays selected.
    dc.surface = &bm->surface;
    if (bm->deviceIndices)
        SyncDeviceTable(bm->surface);
    Invalidate(dc);
    return old;
}

} // namespace

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    DcObject* dc = GetDc(hdc);
    GdiObject* o = Lookup(object);
    if (!dc || !o)
        return nullptr;
    switch (o->type) {
    case OBJ_PEN: return Swap(dc->st.pen, object);
    case OBJ_BRUSH: return Swap(dc->st.brush, object);
    case OBJ_FONT: return Swap(dc->st.font, object);
    case OBJ_BITMAP: return SelectBitmap(*dc, object);
    case OBJ_REGION: {
        int kind = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DcObject* dc = GetDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_PAL: return dc->st.palette;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
    }
}

BOOL UnrealizeObject(HGDIOBJ object)
{
    GdiObject* o = Lookup(object);
    if (!o)
        return FALSE;
    if (o->type == OBJ_PAL) {
        auto* p = static_cast<PaletteObject*>(o);
        // Setting each entry to -1 forgets its system palette slot; stock palettes keep their
        // fixed mapping.
        if (!p->stock)
            p->mapping.assign(p->entries.size(), -1);
    }
    return TRUE;
}
