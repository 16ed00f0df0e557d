// Bitmaps of the user interface (tool icons, panel pictures, the start-up
// picture) are DIB bitmap resources of the resource library. These calls
// load them and draw them: as device bitmaps, as direct DIB blits, through
// the engine's display path (so that 8-bit pictures use the program palette
// on 8-bit screens), or expanded into 4-byte pixels for the image engine.
//
// A DIB resource is read as stored: a BITMAPINFOHEADER, the colour table
// (biClrUsed entries, or 2, 16 or 256 for 1-, 4- and 8-bit DIBs when that is
// 0, none for deeper ones), then rows padded to 4 bytes. Every size is
// checked against the resource's own size before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/gdi/DibLayout.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/WinTypes.h"

using vl::platform::DibLayout;

// The module whose bitmaps are loaded (the resource library).
void SetBitmapResourceInstance(HINSTANCE instance);
HINSTANCE GetBitmapResourceInstance();

// The bytes of bitmap resource `name` of the resource library; false when
// it is missing.
bool FindDibResource(LPCSTR name, const void** data, size_t* size);
// A device bitmap for the screen made from bitmap resource `name`, as the
// window layer's LoadBitmap makes it; null when missing or damaged.
HBITMAP LoadBitmapFromLibrary(LPCSTR name);

// FindResource (RT_BITMAP) and LoadResource; null when missing.
HGLOBAL LoadBitmapResource(int id);
// The DIB of a resource LoadBitmapResource handed out, read as ParseDib
// reads it; false for any other handle and for a DIB that ParseDib refuses.
bool GetLoadedDib(HGLOBAL resource, DibLayout* layout);
// The program palette is realised in the DC first; then a device bitmap is
// made from the DIB. Null when the resource is missing or damaged.
HBITMAP CreateBitmapFromResource(HDC dc, LPCSTR nameOrId);
// Draws the bitmap at (x, y) in its own size.
void BlitResourceBitmap(HDC dc, int id, int x, int y);
// Draws part of a DIB resource (a handle from LoadBitmapResource): directly,
// or on 8-bit screens for 8-bit DIBs through the display path.
void DrawDibResource(HDC dc, HGLOBAL resource, int x, int y, int width, int height, int sourceX, int sourceY);
// While set, DrawDibResource always draws directly (the tool-box icons).
void SetDirectDibDrawing(int on);

// 8- and 24-bit DIBs as a new moveable block of width x height pixels of
// 4 bytes (255, red, green, blue), top row first; null when the resource is
// missing, of another depth, damaged or the memory is short.
HGLOBAL LoadDibResourceAsRgb(int id, int32_t* width, int32_t* height);

struct ImageBufferRecord {
    HGLOBAL block = nullptr;
    int16_t reserved0 = 0;
    int16_t reserved1 = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// LoadDibResourceAsRgb into entry `index`; -1 when loading failed, else 0.
int LoadDibResourceIntoSlot(int id, ImageBufferRecord* array, int index);

// A packed DIB as the drawing layer reads it, further limited to what
// resources hold: uncompressed rows, sides up to 32767 pixels and no more
// colours than the depth can index. False when the bytes are anything else or
// do not fit in `size`.
bool ParseDib(const void* data, size_t size, DibLayout* layout);

// The engine's display path as the DIB drawing reaches it; installed at
// start-up by the imaging layer. Without it, DIBs are drawn directly.
struct DibDisplayPath {
    int (*screenDepth)();
    void (*realizeProgramPalette)(HDC dc);
    // Begins drawing bands of 8-bit rows of `width` pixels with the colour
    // table; 0 when ready.
    int (*beginRows)(HDC dc, int width, int bandRows, const RGBQUAD* colors, int colorCount);
    void (*drawRows)(const uint8_t* pixels, int rows, int32_t rowBytes, int x, int y);
    void (*endRows)();
};
void SetDibDisplayPath(const DibDisplayPath* path);
