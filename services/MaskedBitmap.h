// A bitmap of the resource library that can be drawn with one colour
// transparent, or in an etched "disabled" look, through a monochrome mask.
#pragma once

#include <cstdint>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/WinTypes.h"

struct ImageWindowRecord;

class MaskedBitmap {
public:
    MaskedBitmap() = default;
    // Deletes the mask, then the bitmap.
    ~MaskedBitmap();
    MaskedBitmap(const MaskedBitmap&) = delete;
    MaskedBitmap& operator=(const MaskedBitmap&) = delete;

    HBITMAP GetSafeHandle() const { return bitmap_; }
    HBITMAP GetMask() const { return mask_; }
    // Takes the bitmap (which the object then deletes); the cached size stays.
    void Attach(HBITMAP bitmap);

    // Deletes mask and bitmap, then loads the new one from the resource
    // library; its size is measured again when next asked for.
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmapByName(LPCSTR name);

    // The cached size, measured when either value is still 0.
    int32_t GetWidth();
    int32_t GetHeight();
    void MeasureSize();

    void Draw(HDC dc, int x, int y, DWORD rop);
    // A monochrome mask that is 1 where the bitmap has `colour`.
    void BuildMask(HDC dc, COLORREF colour);
    // Pixels of `colour` leave the destination unchanged. The mask is built
    // on the first call, so the colour of that call sticks until the mask
    // is rebuilt.
    void DrawTransparent(HDC dc, int x, int y, COLORREF colour);
    // Face colour, with the highlight below-right of `colour`'s shapes and
    // the shadow on their lower-right edges.
    void DrawDisabled(HDC dc, int x, int y, COLORREF colour);

    // The same on an engine window record's drawing context; nothing for a
    // null record. Defined by the imaging layer, which knows the records.
    void DrawOnWindow(const ImageWindowRecord* window, int x, int y, DWORD rop);
    void DrawTransparentOnWindow(const ImageWindowRecord* window, int x, int y, COLORREF colour);
    void DrawDisabledOnWindow(const ImageWindowRecord* window, int x, int y, COLORREF colour);

private:
    BOOL Load(LPCSTR name);
    void DeleteMask();

    HBITMAP bitmap_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    HBITMAP mask_ = nullptr;
};
