// The band blitter, which draws rows straight into a window (a dialog item,
// a preview pane) through the display path, and the mask blitter that the
// selection outline draws with.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/win/User.h"
#include "services/FeedbackDrawing.h"

namespace {

// ---- Band blitter -------------------------------------------------------------

struct BandBlit {
    // A record made up for a plain HWND. Its image pointer refers to the `image` member below, so
    // this struct must not be copied or moved while a draw is begun.
    ImageWindowRecord window;
    ImageDescriptorRecord image;
    DisplayRows rows;
    // Room for kBandRows rows of one byte per pixel. It also marks a draw as begun:
    // DrawWindowImageRows does nothing while it is null.
    uint8_t* buffer = nullptr;
    int kind = 0;
};

BandBlit g_band;

constexpr int kBandRows = 8;

// ---- Mask blitter -------------------------------------------------------------

struct MaskBlit {
    HDC dc = nullptr;
    bool obtained = false;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    int bitmapStride = 0;
    DWORD rop = SRCCOPY;
    HBITMAP patternBitmap = nullptr;
    HBRUSH brush = nullptr;
    HGDIOBJ oldBrush = nullptr;
    HRGN clip = nullptr;
};

MaskBlit g_mask;
// Lives outside MaskBlit so that the reset in ReleaseMaskBlit keeps it, and the pattern moves on
// from one blit to the next.
uint8_t g_patternByte = 0xF0;

uint8_t RotateRight(uint8_t v) { return static_cast<uint8_t>((v >> 1) | ((v & 1) << 7)); }

// Also cleans up a half-made blit, so each handle is tested on its own. Objects are selected out
// of their DC before they are deleted, because GDI does not free a bitmap or brush that is still
// selected.
void ReleaseMaskBlit(HWND window)
{
    MaskBlit& m = g_mask;
    if (m.dc) {
        if (m.oldBrush)
            SelectObject(m.dc, m.oldBrush);
        if (m.clip)
            SelectClipRgn(m.dc, nullptr);
    }
    if (m.brush)
        DeleteObject(m.brush);
    if (m.patternBitmap)
        DeleteObject(m.patternBitmap);
    if (m.memory) {
        if (m.oldBitmap)
            SelectObject(m.memory, m.oldBitmap);
        DeleteDC(m.memory);
    }
    if (m.bitmap)
        DeleteObject(m.bitmap);
    if (m.clip)
        DeleteObject(m.clip);
    // Only a DC taken with GetDC is given back; one that came from the window record stays with
    // its owner.
    if (m.obtained && m.dc)
        ReleaseDC(window, m.dc);
    // With all handles null again, a second release does nothing and DrawMaskRows returns early.
    m = MaskBlit();
}

} // namespace

// Starts a draw of `rows` rows per DrawWindowImageRows call and returns 1, or 0 when nothing was
// begun. Kind 0 takes 1-bit rows, kind 1 8-bit grey and kind 3 24-bit colour.
int BeginWindowImageDraw(HWND window, int width, int rows, int kind)
{
    if (kind != 0 && kind != 1 && kind != 3)
        return 0;
    // The width must fit the 16-bit unsigned field in DisplayRows, the row count the signed one in
    // the image descriptor.
    if (width <= 0 || width > 65535 || rows <= 0 || rows > 32767)
        return 0;
    BandBlit& b = g_band;
    delete[] b.buffer;
    b.buffer = new (std::nothrow) uint8_t[static_cast<size_t>(width) * kBandRows];
    if (!b.buffer)
        return 0;
    b.window = ImageWindowRecord();
    b.window.window = window;
    b.window.clientRect = ShortRect(0, 0, 640, 480);
    // DrawRows adds the client corner only when this is 1, so x and y reach the window as the
    // caller gave them.
    b.window.offsetByClient = 0;
    b.window.viewMask = kind == 3 ? kViewAllColorChannels : 129;
    b.window.image = &b.image;
    b.image = ImageDescriptorRecord();
    const int depth = kind == 0 ? 1 : kind == 1 ? 8 : 24;
    b.image.type = static_cast<int16_t>(kind);
    b.image.depth = static_cast<int16_t>(depth);
    b.image.width = static_cast<int16_t>(width > 32767 ? 32767 : width);
    b.image.height = static_cast<int16_t>(rows);
    b.kind = kind;
    RealizeViewPalette(&b.window);
    b.rows = DisplayRows{};
    b.rows.width = static_cast<uint16_t>(width);
    b.rows.rows = kBandRows;
    // Rows are packed to whole bytes without further padding: 10 pixels take 2 bytes at depth 1,
    // 10 at depth 8 and 30 at depth 24.
    b.rows.rowBytes = (width * depth + 7) / 8;
    b.rows.depth = static_cast<int16_t>(depth);
    // Keeps 8-bit rows from passing as plain grey in IsDirect on 8-bit and 32-bit screens, so
    // BeginDisplay looks for a row converter instead.
    b.rows.markedGrey = 1;
    // After a failure no session is held, and freeing the buffer turns later draw calls into
    // no-ops.
    if (BeginImageDisplay(&b.window, &b.rows, 0) != 0) {
        delete[] b.buffer;
        b.buffer = nullptr;
        return 0;
    }
    return 1;
}

// Expects the whole image, top row first, with as many rows as the begin call was given. They go
// out in bands of at most kBandRows: 20 rows become 8, 8 and 4, drawn at y, y + 8 and y + 16.
void DrawWindowImageRows(const uint8_t* pixels, int x, int y)
{
    BandBlit& b = g_band;
    if (!b.buffer || !pixels)
        return;
    const int width = b.rows.width;
    const int32_t rowBytes = (width * b.rows.depth + 7) / 8;
    const int total = b.image.height;
    for (int done = 0; done < total; done += kBandRows) {
        const int count = total - done < kBandRows ? total - done : kBandRows;
        // The band is a copy, so its row count and pixel pointer do not alter the description kept
        // for the next call.
        DisplayRows band = b.rows;
        band.rows = static_cast<uint16_t>(count);
        band.rowBytes = rowBytes;
        if (b.kind == 1) {
            // Grey values arrive as marked-grey levels without the marker.
            const uint8_t* s = pixels;
            uint8_t* d = b.buffer;
            const size_t n = static_cast<size_t>(rowBytes) * static_cast<size_t>(count);
            // Halving brings 0 .. 255 down to 0 .. 127 and leaves the top bit clear: 200 becomes
            // 100, 255 becomes 127. The caller's pixels stay untouched.
            for (size_t i = 0; i < n; ++i)
                d[i] = static_cast<uint8_t>(s[i] >> 1);
            band.pixels = b.buffer;
        } else {
            band.pixels = const_cast<uint8_t*>(pixels);
        }
        DisplayImageRows(&b.window, &band, x, y);
        pixels += static_cast<size_t>(rowBytes) * static_cast<size_t>(count);
        y += count;
    }
}

// Dropping the held session also releases the window's DC, which it reaches through b.window, so
// that record must still be intact here.
void EndWindowImageDraw()
{
    BandBlit& b = g_band;
    delete[] b.buffer;
    b.buffer = nullptr;
    EndImageDisplay(&b.window);
}

// Fills by drawing a solid 24-bit image through the band blitter, so its size limits hold here
// too: a rect wider than 65535 or higher than 32767 is left undrawn.
void FillWindowRectWithColor(HWND window, const RECT* rect, COLORREF colour)
{
    if (!rect)
        return;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> block;
    try {
        // Three bytes a pixel with no row padding, which is exactly the row size the band blitter
        // computes at depth 24; 100 x 50 pixels need 15000 bytes.
        block.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (size_t i = 0; i < block.size(); i += 3) {
        block[i] = GetRValue(colour);
        block[i + 1] = GetGValue(colour);
        block[i + 2] = GetBValue(colour);
    }
    if (BeginWindowImageDraw(window, width, height, 3)) {
        DrawWindowImageRows(block.data(), rect->left, rect->top);
        EndWindowImageDraw();
    }
}

// ---- Mask blitter -------------------------------------------------------------

int BeginMaskBlit(ImageWindowRecord* window, const DisplayRows* rows, int ropKind, int pattern)
{
    if (!window || !rows)
        return 0;
    ReleaseMaskBlit(nullptr);
    MaskBlit& m = g_mask;
    m.dc = window->dc;
    if (!m.dc) {
        m.dc = GetDC(window->window);
        m.obtained = true;
    }
    if (!m.dc) {
        // No DC was taken after all, so the state goes back to that of a blit never begun.
        m.obtained = false;
        return 0;
    }
    m.memory = CreateCompatibleDC(m.dc);
    m.bitmap = CreateBitmap(rows->width, rows->rows, 1, static_cast<UINT>(rows->depth), nullptr);
    BITMAP info{};
    if (!m.memory || !m.bitmap || GetObject(m.bitmap, sizeof info, &info) == 0) {
        ReleaseMaskBlit(window->window);
        return 0;
    }
    // GDI pads bitmap rows to 16 bits, so this can exceed the packed size: 20 one-bit pixels fill
    // 3 bytes but the stride is 4.
    m.bitmapStride = info.bmWidthBytes;
    m.oldBitmap = SelectObject(m.memory, m.bitmap);
    m.rop = ropKind == kMaskBlitInvert ? SRCINVERT : ropKind == kMaskBlitPattern ? 0x00E20746 : SRCCOPY;
    if (pattern == 1) {
        // Each patterned blit starts one bit further on than the last, which shifts the stripes
        // between draws.
        g_patternByte = RotateRight(g_patternByte);
        uint8_t bits[16] = {};
        uint8_t v = g_patternByte;
        // Each row is turned one bit more than the row above, giving diagonal stripes: 0x78, 0x3C,
        // 0x1E and so on down to 0xF0. Only even bytes are filled, since an 8-pixel row still
        // occupies 2 bytes.
        for (int k = 0; k < 8; ++k, v = RotateRight(v))
            bits[2 * k] = v;
        m.patternBitmap = CreateBitmap(8, 8, 1, 1, bits);
        m.brush = m.patternBitmap ? CreatePatternBrush(m.patternBitmap) : nullptr;
        if (!m.brush) {
            ReleaseMaskBlit(window->window);
            return 0;
        }
        m.oldBrush = SelectObject(m.dc, m.brush);
    }
    const LONG w = window->visible.right - window->visible.left, h = window->visible.bottom - window->visible.top;
    if (w > 0 && h > 0) {
        m.clip = CreateRectRgn(0, 0, w, h);
        if (!m.clip) {
            ReleaseMaskBlit(window->window);
            return 0;
        }
        // GDI works from its own copy of the region; the handle is kept to tell ReleaseMaskBlit
        // that clipping has to be taken off again.
        SelectClipRgn(m.dc, m.clip);
    }
    return 1;
}

// May be called repeatedly between begin and end, with rows of another size than the bitmap was
// made for; only the part that fits the bitmap is copied. Unlike BlitOutlineTile it adds no client
// offset to x and y.
void DrawMaskRows(ImageWindowRecord* window, const DisplayRows* rows, int x, int y)
{
    MaskBlit& m = g_mask;
    if (!m.bitmap || !rows || !rows->pixels || !window)
        return;
    BITMAP info{};
    GetObject(m.bitmap, sizeof info, &info);
    const int height = rows->rows < info.bmHeight ? rows->rows : info.bmHeight;
    const int32_t copy = (static_cast<int32_t>(rows->width < info.bmWidth ? rows->width : info.bmWidth) * rows->depth + 7) / 8;
    // Covers the whole bitmap and starts as zeros, so nothing from an earlier call remains where
    // the new rows are shorter or fewer.
    std::vector<uint8_t> bits(static_cast<size_t>(m.bitmapStride) * static_cast<size_t>(info.bmHeight));
    for (int r = 0; r < height; ++r)
        std::memcpy(bits.data() + static_cast<size_t>(r) * static_cast<size_t>(m.bitmapStride),
                    rows->pixels + static_cast<intptr_t>(r) * rows->rowBytes,
                    static_cast<size_t>(copy < m.bitmapStride ? copy : m.bitmapStride));
    SetBitmapBits(m.bitmap, static_cast<DWORD>(bits.size()), bits.data());
    BitBlt(m.dc, x, y, rows->width, height, m.memory, 0, 0, m.rop);
}

// Needs the record given to BeginMaskBlit, because g_mask does not keep the HWND that ReleaseDC
// takes.
void EndMaskBlit(ImageWindowRecord* window)
{
    ReleaseMaskBlit(window ? window->window : nullptr);
}

// ---- Outline blitter -----------------------------------------------------------

namespace {

struct OutlineBlit {
    // Borrowed, and read again by BlitOutlineTile and at release, so the record must outlive the
    // blit.
    ImageWindowRecord* window = nullptr;
    HDC dc = nullptr;
    bool obtained = false;
    HDC memory = nullptr;
    HBITMAP tile = nullptr;
    HGDIOBJ oldTile = nullptr;
    HBITMAP pattern = nullptr;
    HBRUSH brush = nullptr;
    HGDIOBJ oldBrush = nullptr;
    int savedDc = 0;
    DWORD rop = SRCINVERT;
};

OutlineBlit g_outline;

// Serves the normal end, every failure in BeginOutlineBlit and a blit left open before a new one,
// hence the test on each handle.
void ReleaseOutlineBlit()
{
    OutlineBlit& o = g_outline;
    if (o.dc != nullptr) {
        if (o.oldBrush != nullptr)
            SelectObject(o.dc, o.oldBrush);
        if (o.savedDc != 0)
            RestoreDC(o.dc, o.savedDc);
    }
    if (o.brush != nullptr)
        DeleteObject(o.brush);
    if (o.pattern != nullptr)
        DeleteObject(o.pattern);
    if (o.memory != nullptr) {
        if (o.oldTile != nullptr)
            SelectObject(o.memory, o.oldTile);
        DeleteDC(o.memory);
    }
    if (o.tile != nullptr)
        DeleteObject(o.tile);
    if (o.obtained && o.dc != nullptr && o.window != nullptr)
        ReleaseDC(o.window->window, o.dc);
    o = OutlineBlit();
}

} // namespace

int BeginOutlineBlit(ImageWindowRecord* window, int ropKind)
{
    ReleaseOutlineBlit();
    if (window == nullptr)
        return 0;
    OutlineBlit& o = g_outline;
    o.window = window;
    o.dc = window->dc;
    if (o.dc == nullptr) {
        o.dc = GetDC(window->window);
        o.obtained = o.dc != nullptr;
    }
    if (o.dc == nullptr) {
        ReleaseOutlineBlit();
        return 0;
    }
    o.memory = CreateCompatibleDC(o.dc);
    // One 1-bit tile is made here and refilled for each BlitOutlineTile call, so drawing creates
    // no GDI objects.
    o.tile = CreateBitmap(kOutlineTileWidth, kOutlineTileRows, 1, 1, nullptr);
    if (o.memory == nullptr || o.tile == nullptr) {
        ReleaseOutlineBlit();
        return 0;
    }
    o.oldTile = SelectObject(o.memory, o.tile);
    if (ropKind == kMaskBlitPattern) {
        // One 16-bit word per row, the row alignment CreateBitmap expects even for 8 pixels.
        uint16_t rows[8];
        MakeMarchingAntsPattern(rows, 1);
        o.pattern = CreateBitmap(8, 8, 1, 1, rows);
        o.brush = o.pattern != nullptr ? CreatePatternBrush(o.pattern) : nullptr;
        if (o.brush == nullptr) {
            ReleaseOutlineBlit();
            return 0;
        }
        o.oldBrush = SelectObject(o.dc, o.brush);
        o.rop = 0x00E20746;
    } else {
        o.rop = SRCINVERT;
    }
    // Only the visible part of the zoomed image is the image's to draw on.
    o.savedDc = SaveDC(o.dc);
    // Outline bits (1) become white, the rest black, whatever the window's
    // colours are.
    SetTextColor(o.dc, RGB(0, 0, 0));
    // A blit from a 1-bit bitmap to a colour DC paints 1 bits in the background colour and 0 bits
    // in the text colour. With SRCINVERT, white then inverts the screen pixel and black leaves it
    // alone.
    SetBkColor(o.dc, RGB(255, 255, 255));
    const LONG w = window->visible.right - window->visible.left, h = window->visible.bottom - window->visible.top;
    const int ox = window->offsetByClient ? window->clientRect.left : 0;
    const int oy = window->offsetByClient ? window->clientRect.top : 0;
    // Narrows whatever clipping the DC already has. With a client corner of 10 and a visible width
    // of 200, columns 10 .. 209 remain; an empty visible area clips everything away.
    IntersectClipRect(o.dc, ox, oy, ox + (w > 0 ? static_cast<int>(w) : 0), oy + (h > 0 ? static_cast<int>(h) : 0));
    return 1;
}

// The position counts from the corner of the clip area set at the start, and the same client
// offset is added here. `tile` must hold kOutlineTileBytes bytes.
void BlitOutlineTile(const uint8_t* tile, int x, int y)
{
    OutlineBlit& o = g_outline;
    if (o.tile == nullptr || tile == nullptr)
        return;
    // A 32-pixel 1-bit row is 4 bytes, already word aligned.
    SetBitmapBits(o.tile, kOutlineTileBytes, tile);
    const int ox = o.window->offsetByClient ? o.window->clientRect.left : 0;
    const int oy = o.window->offsetByClient ? o.window->clientRect.top : 0;
    // The full tile goes out even at the right and bottom edges, where the clip rectangle cuts off
    // the excess.
    BitBlt(o.dc, x + ox, y + oy, kOutlineTileWidth, kOutlineTileRows, o.memory, 0, 0, o.rop);
}

// Harmless without a begun blit, since all handles are null then.
void EndOutlineBlit() { ReleaseOutlineBlit(); }
