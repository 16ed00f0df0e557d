// The backdrop behind the document windows and the dark fill of the
// product's document frames.
#include <algorithm>
#include <cstdlib>

#include "app/VellunaFrame.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/framework/Module.h"
#include "platform/win/MainWindow.h"
#include "services/DibResources.h"

namespace {

// The engine palette goes into the first context in the foreground; later
// ones take it in the background, so that the backdrop never pushes the
// active image's colours out.
bool g_backdropPaletteRealized = false;

} // namespace

HBITMAP GetFrameBackdropBitmap(CVellunaFrame* frame, HDC dc)
{
    if (frame == nullptr)
        return nullptr;
    HDC screen = nullptr;
    if (dc == nullptr) {
        screen = ::GetDC(nullptr);
        dc = screen;
    }
    if (::GetDeviceCaps(dc, BITSPIXEL) < 16) {
        bool changed = false;
        if (HPALETTE palette = GetEnginePalette()) {
            ::SelectPalette(dc, palette, g_backdropPaletteRealized ? TRUE : FALSE);
            g_backdropPaletteRealized = true;
            const UINT entries = ::RealizePalette(dc);
            changed = entries != 0 && entries != GDI_ERROR;
        }
        // The tile's colours are device indices of the palette as it was:
        // when realising moved entries the tile is made again. The new one
        // is made before the old one goes, so the handle always changes.
        if (frame->backdropBitmap_ == nullptr || changed) {
            HBITMAP made = CreateBitmapFromResource(dc, MAKEINTRESOURCE(kBackdropPaletteTileBitmap));
            if (frame->backdropBitmap_ != nullptr)
                ::DeleteObject(frame->backdropBitmap_);
            frame->backdropBitmap_ = made;
        }
    } else {
        if (frame->backdropObject_.GetSafeHandle() == nullptr)
            frame->backdropObject_.Attach(LoadBitmapFromLibrary(MAKEINTRESOURCE(kBackdropTileBitmap)));
        frame->backdropBitmap_ = static_cast<HBITMAP>(frame->backdropObject_.GetSafeHandle());
    }
    if (frame->backdropBitmap_ != nullptr) {
        BITMAP info{};
        ::GetObject(frame->backdropBitmap_, sizeof info, &info);
        frame->backdropWidth_ = info.bmWidth;
        frame->backdropHeight_ = info.bmHeight;
    }
    if (screen != nullptr)
        ::ReleaseDC(nullptr, screen);
    return frame->backdropBitmap_;
}

std::vector<RECT> BackdropTileRects(SIZE client, SIZE tile, const RECT& clip)
{
    std::vector<RECT> tiles;
    if (tile.cx <= 0 || tile.cy <= 0)
        return tiles;
    for (LONG y = 0; y < client.cy; y += tile.cy) {
        if (y + tile.cy < clip.top || clip.bottom < y)
            continue;
        // From the right edge leftwards, so the tiles line up with it.
        for (LONG x = client.cx - tile.cx; x + tile.cx > 0; x -= tile.cx) {
            if (x + tile.cx >= clip.left && x <= clip.right)
                tiles.push_back(RECT{x, y, x + std::min(tile.cx, clip.right - x), y + tile.cy});
        }
    }
    return tiles;
}

int PaintFrameBackdrop(HWND window, HDC dc, const RECT* clip)
{
    auto* frame = DynamicDowncast<CVellunaFrame>(CWnd::FromHandlePermanent(vl::platform::GetMainWindow()));
    HBITMAP bitmap = GetFrameBackdropBitmap(frame, dc);
    if (bitmap == nullptr)
        return 1;
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT area = clip != nullptr ? *clip : client;
    HRGN saved = nullptr;
    int hadClip = 0;
    if (clip != nullptr) {
        saved = ::CreateRectRgn(0, 0, 0, 0);
        hadClip = ::GetClipRgn(dc, saved);
        HRGN limit = ::CreateRectRgnIndirect(clip);
        ::SelectClipRgn(dc, limit);
        ::DeleteObject(limit);
    }
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const SIZE tile = frame->BackdropSize();
    for (const RECT& copy : BackdropTileRects(SIZE{client.right, client.bottom}, tile, area))
        ::BitBlt(dc, copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    if (saved != nullptr) {
        ::SelectClipRgn(dc, hadClip == 1 ? saved : nullptr);
        ::DeleteObject(saved);
    }
    return 1;
}

void FillDarkBackground(HDC dc, const RECT& rect)
{
    // A palette of the one colour gives palette screens that exact colour
    // rather than the nearest of the system palette.
    auto* record = static_cast<LOGPALETTE*>(std::malloc(sizeof(LOGPALETTE)));
    if (record == nullptr) {
        HBRUSH brush = ::CreateSolidBrush(kDarkBackgroundColor);
        ::FillRect(dc, &rect, brush);
        ::DeleteObject(brush);
        return;
    }
    record->palVersion = 0x300;
    record->palNumEntries = 1;
    record->palPalEntry[0] = PALETTEENTRY{GetRValue(kDarkBackgroundColor), GetGValue(kDarkBackgroundColor),
                                          GetBValue(kDarkBackgroundColor), 0};
    HPALETTE palette = ::CreatePalette(record);
    std::free(record);
    HPALETTE old = ::SelectPalette(dc, palette, TRUE);
    ::RealizePalette(dc);
    HBRUSH brush = ::CreateSolidBrush(PALETTEINDEX(0));
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
    ::SelectPalette(dc, old, TRUE);
    ::DeleteObject(palette);
}
