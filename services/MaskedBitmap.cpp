// Masked bitmaps: transparent and etched drawing through monochrome masks.
#include "services/MaskedBitmap.h"

#include "platform/win/User.h"
#include "services/DibResources.h"

namespace {

// A raster operation for BitBlt that combines brush, source and target: source bits of 0 let the
// brush through, source bits of 1 keep the target.
constexpr DWORD kBrushWhereMaskIsBlack = 0x00B8074A;

// A memory DC with a bitmap selected, undone at the end of the scope.
struct MemoryDc {
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    MemoryDc(HDC like, HBITMAP bitmap) : dc(CreateCompatibleDC(like))
    {
        if (dc && bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~MemoryDc()
    {
        if (dc) {
            // The bitmap must be out of the context before its owner can delete it, so the old
            // object goes back first.
            if (old)
                SelectObject(dc, old);
            DeleteDC(dc);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
};

// Deletes its bitmap at the end of the scope. Declare it before the MemoryDc that selects it:
// destructors run in reverse order, so the context lets go of the bitmap before it is deleted.
struct OwnedBitmap {
    HBITMAP h;
    explicit OwnedBitmap(HBITMAP bitmap) : h(bitmap) {}
    ~OwnedBitmap()
    {
        if (h)
            DeleteObject(h);
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
};

// Paints `colour` into `target` wherever the monochrome `mask` is 0.
void PaintWhereMaskIsBlack(HDC target, HDC mask, int w, int h, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(target, brush);
    // A blit from a monochrome source turns 0 bits into the text colour and 1 bits into the
    // background colour. Black and white make these all zeros and all ones, which the raster
    // operation needs to choose whole pixels.
    SetTextColor(target, RGB(0, 0, 0));
    SetBkColor(target, RGB(255, 255, 255));
    BitBlt(target, 0, 0, w, h, mask, 0, 0, kBrushWhereMaskIsBlack);
    SelectObject(target, old);
    DeleteObject(brush);
}

} // namespace

MaskedBitmap::~MaskedBitmap()
{
    DeleteMask();
    if (bitmap_)
        DeleteObject(bitmap_);
}

void MaskedBitmap::DeleteMask()
{
    if (mask_)
        DeleteObject(mask_);
    mask_ = nullptr;
}

void MaskedBitmap::Attach(HBITMAP bitmap)
{
    // The mask was made from the old bitmap, so it cannot serve the new one. Attaching the handle
    // already held must not delete it, hence the comparison below.
    DeleteMask();
    if (bitmap_ && bitmap_ != bitmap)
        DeleteObject(bitmap_);
    bitmap_ = bitmap;
}

BOOL MaskedBitmap::Load(LPCSTR name)
{
    DeleteMask();
    if (bitmap_)
        DeleteObject(bitmap_);
    bitmap_ = LoadBitmapFromLibrary(name);
    // The size belongs to the bitmap: a new one is measured again, so that a
    // larger picture is not cut and a smaller one is never read past its
    // edges.
    width_ = 0;
    height_ = 0;
    return bitmap_ != nullptr;
}

// MAKEINTRESOURCE carries the number in a string pointer, so ids and names share one loader.
BOOL MaskedBitmap::LoadBitmap(UINT id) { return Load(MAKEINTRESOURCE(id)); }
BOOL MaskedBitmap::LoadBitmapByName(LPCSTR name) { return Load(name); }

void MaskedBitmap::MeasureSize()
{
    BITMAP info{};
    if (bitmap_ && GetObject(bitmap_, sizeof info, &info) != 0) {
        width_ = info.bmWidth;
        height_ = info.bmHeight;
    }
}

int32_t MaskedBitmap::GetWidth()
{
    if (width_ == 0 || height_ == 0)
        MeasureSize();
    return width_;
}

int32_t MaskedBitmap::GetHeight()
{
    if (width_ == 0 || height_ == 0)
        MeasureSize();
    return height_;
}

void MaskedBitmap::Draw(HDC dc, int x, int y, DWORD rop)
{
    if (!dc || !bitmap_)
        return;
    MemoryDc source(dc, bitmap_);
    BitBlt(dc, x, y, GetWidth(), GetHeight(), source.dc, 0, 0, rop);
}

void MaskedBitmap::BuildMask(HDC dc, COLORREF colour)
{
    DeleteMask();
    if (!dc || !bitmap_)
        return;
    const int w = GetWidth(), h = GetHeight();
    mask_ = CreateBitmap(w, h, 1, 1, nullptr);
    if (!mask_)
        return;
    MemoryDc source(dc, bitmap_);
    MemoryDc mask(dc, mask_);
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source context's
    // background colour become 1 and the others 0, so this colour decides the mask.
    SetBkColor(source.dc, colour);
    BitBlt(mask.dc, 0, 0, w, h, source.dc, 0, 0, SRCCOPY);
}

void MaskedBitmap::DrawTransparent(HDC dc, int x, int y, COLORREF colour)
{
    if (!dc || !bitmap_)
        return;
    // BuildMask has released its own contexts when it returns, so bitmap_ and mask_ can be
    // selected again below; a bitmap can be in only one context at a time.
    if (!mask_)
        BuildMask(dc, colour);
    if (!mask_)
        return;
    const int w = GetWidth(), h = GetHeight();
    OwnedBitmap work(CreateCompatibleBitmap(dc, w, h));
    if (!work.h)
        return;
    MemoryDc copy(dc, work.h);
    MemoryDc source(dc, bitmap_);
    MemoryDc mask(dc, mask_);
    // The picture is composed off screen as ((D xor S) and mask) xor S. With D = 0x0F and S = 0x35
    // the first xor gives 0x3A; a mask of ones keeps it and the second xor restores 0x0F, while a
    // mask of zeros clears it and leaves 0x35. The target is then written in a single blit.
    BitBlt(copy.dc, 0, 0, w, h, dc, x, y, SRCCOPY);
    BitBlt(copy.dc, 0, 0, w, h, source.dc, 0, 0, SRCINVERT);
    SetBkColor(copy.dc, RGB(255, 255, 255));
    SetTextColor(copy.dc, RGB(0, 0, 0));
    BitBlt(copy.dc, 0, 0, w, h, mask.dc, 0, 0, SRCAND);
    BitBlt(copy.dc, 0, 0, w, h, source.dc, 0, 0, SRCINVERT);
    BitBlt(dc, x, y, w, h, copy.dc, 0, 0, SRCCOPY);
}

void MaskedBitmap::DrawDisabled(HDC dc, int x, int y, COLORREF colour)
{
    if (!dc || !bitmap_)
        return;
    const int w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0)
        return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);

    // T: 1 where the bitmap has the colour.
    OwnedBitmap inked(CreateBitmap(w, h, 1, 1, nullptr));
    OwnedBitmap edgeA(CreateBitmap(w, h, 1, 1, nullptr));
    OwnedBitmap edgeB(CreateBitmap(w, h, 1, 1, nullptr));
    OwnedBitmap result(CreateCompatibleBitmap(dc, w, h));
    if (!inked.h || !edgeA.h || !edgeB.h || !result.h)
        return;
    MemoryDc source(dc, bitmap_);
    MemoryDc t(dc, inked.h);
    SetBkColor(source.dc, colour);
    BitBlt(t.dc, 0, 0, w, h, source.dc, 0, 0, SRCCOPY);

    // A = not T or T shifted up-left: 0 on inked pixels whose lower-right
    // neighbour is not inked.
    MemoryDc a(dc, edgeA.h);
    // The shifted copy does not reach the last row and column, which have no lower-right
    // neighbour. Starting from white keeps A at 1 there, so no shadow is painted on them.
    PatBlt(a.dc, 0, 0, w, h, WHITENESS);
    BitBlt(a.dc, 0, 0, w - 1, h - 1, t.dc, 1, 1, SRCCOPY);
    BitBlt(a.dc, 0, 0, w, h, t.dc, 0, 0, MERGEPAINT);
    // B = T or not T shifted: 0 on clear pixels whose lower-right neighbour is inked.
    MemoryDc b(dc, edgeB.h);
    BitBlt(b.dc, 0, 0, w, h, t.dc, 0, 0, SRCCOPY);
    BitBlt(b.dc, 0, 0, w - 1, h - 1, t.dc, 1, 1, MERGEPAINT);

    MemoryDc out(dc, result.h);
    RECT all{0, 0, w, h};
    HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(out.dc, &all, faceBrush);
    DeleteObject(faceBrush);
    // A is 0 only on inked pixels and B only on clear ones, so the two paints never touch the same
    // pixel and their order does not matter. For T = 0, 1, 1, 0 down a diagonal away from the
    // border, the result is highlight, face, shadow, face.
    PaintWhereMaskIsBlack(out.dc, b.dc, w, h, highlight);
    PaintWhereMaskIsBlack(out.dc, a.dc, w, h, shadow);
    BitBlt(dc, x, y, w, h, out.dc, 0, 0, SRCCOPY);
}
