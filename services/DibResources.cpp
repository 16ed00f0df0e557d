// Loading and drawing DIB bitmap resources.
#include "services/DibResources.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "services/Limits.h"

namespace {

// While this is null, FindResource searches the program's own executable.
HINSTANCE g_instance = nullptr;
// Nonzero sends every DrawDibResource call to SetDIBitsToDevice, even on an 8-bit screen.
int g_direct = 0;
DibDisplayPath g_path{};
// Tells whether g_path was supplied; its single callbacks may still be null and are tested before
// use, apart from drawRows and endRows, which must accompany beginRows.
bool g_havePath = false;

// Sizes of the resources handed out, so that a later draw from a bare
// handle can check the DIB against them.
struct LoadedDib {
    HGLOBAL handle;
    const void* data;
    size_t size;
};
std::vector<LoadedDib>& Loaded()
{
    static std::vector<LoadedDib> loaded;
    return loaded;
}

// Leaves both outputs untouched when the handle was not loaded through this code.
bool FindLoaded(HGLOBAL handle, const void** data, size_t* size)
{
    for (const LoadedDib& d : Loaded())
        if (d.handle == handle) {
            *data = d.data;
            *size = d.size;
            return true;
        }
    return false;
}

// The resource's bytes and size, or false.
bool ResourceBytes(LPCSTR name, const void** data, size_t* size, HGLOBAL* handle)
{
    HRSRC found = FindResource(g_instance, name, RT_BITMAP);
    if (!found)
        return false;
    // A resource handle needs no freeing, and the locked bytes stay valid while the module is
    // loaded, so the pointers kept in the list depend on that module.
    HGLOBAL loaded = LoadResource(g_instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return false;
    *data = bytes;
    *size = SizeofResource(g_instance, found);
    if (handle)
        *handle = loaded;
    const void* known = nullptr;
    size_t knownSize = 0;
    // A handle already listed is not added again, so repeated loads of one resource do not
    // lengthen the list.
    if (loaded && !FindLoaded(loaded, &known, &knownSize))
        Loaded().push_back(LoadedDib{loaded, bytes, *size});
    return true;
}

// The display path's own answer takes precedence. Otherwise the depth is bits per pixel times
// planes, for example 8 * 1 = 8 on a palette screen.
int ScreenDepth()
{
    if (g_havePath && g_path.screenDepth)
        return g_path.screenDepth();
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits;
}

void RealizeProgramPalette(HDC dc)
{
    if (g_havePath && g_path.realizeProgramPalette)
        g_path.realizeProgramPalette(dc);
}

} // namespace

void SetBitmapResourceInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE GetBitmapResourceInstance() { return g_instance; }
void SetDirectDibDrawing(int on) { g_direct = on; }

void SetDibDisplayPath(const DibDisplayPath* path)
{
    g_havePath = path != nullptr;
    // The callbacks are copied, so the caller's structure need not outlive the call. Null clears
    // them all.
    g_path = path ? *path : DibDisplayPath{};
}

bool ParseDib(const void* data, size_t size, DibLayout* layout)
{
    // Parsed into a local, so the caller's layout changes only on success.
    DibLayout dib;
    if (!layout || !ReadPackedDib(data, size, dib))
        return false;
    // A 4-bit DIB may name at most 1 << 4 = 16 colours and an 8-bit one 256. Deeper DIBs may still
    // carry a table of up to 256.
    const DWORD maxColors = dib.bits <= 8 ? (1u << dib.bits) : 256u;
    if (dib.header->biCompression != BI_RGB || dib.width > 32767 || dib.height > 32767 ||
        dib.header->biClrUsed > maxColors)
        return false;
    *layout = dib;
    return true;
}

bool FindDibResource(LPCSTR name, const void** data, size_t* size)
{
    return data && size && ResourceBytes(name, data, size, nullptr);
}

HBITMAP LoadBitmapFromLibrary(LPCSTR name)
{
    const void* data = nullptr;
    size_t size = 0;
    DibLayout dib;
    if (!ResourceBytes(name, &data, &size, nullptr) || !ParseDib(data, size, &dib))
        return nullptr;
    HDC screen = GetDC(nullptr);
    // The bitmap is made compatible with the screen and belongs to the caller, who frees it with
    // DeleteObject.
    HBITMAP bitmap = CreateDIBitmap(screen, dib.header, CBM_INIT, dib.pixels,
                                    reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HGLOBAL LoadBitmapResource(int id)
{
    const void* data = nullptr;
    size_t size = 0;
    HGLOBAL handle = nullptr;
    // Only the resource's presence is checked here; whether it is a usable DIB is found out when
    // the handle is drawn or asked for its layout.
    if (!ResourceBytes(MAKEINTRESOURCE(id), &data, &size, &handle))
        return nullptr;
    return handle;
}

bool GetLoadedDib(HGLOBAL resource, DibLayout* layout)
{
    const void* data = nullptr;
    size_t size = 0;
    return resource && layout && FindLoaded(resource, &data, &size) && ParseDib(data, size, layout);
}

HBITMAP CreateBitmapFromResource(HDC dc, LPCSTR nameOrId)
{
    const void* data = nullptr;
    size_t size = 0;
    DibLayout dib;
    if (!ResourceBytes(nameOrId, &data, &size, nullptr) || !ParseDib(data, size, &dib))
        return nullptr;
    // Comes before the conversion, because CreateDIBitmap matches colours to the palette the
    // context holds.
    RealizeProgramPalette(dc);
    return CreateDIBitmap(dc, dib.header, CBM_INIT, dib.pixels, reinterpret_cast<const BITMAPINFO*>(dib.header),
                          DIB_RGB_COLORS);
}

void BlitResourceBitmap(HDC dc, int id, int x, int y)
{
    HBITMAP bitmap = CreateBitmapFromResource(dc, MAKEINTRESOURCE(id));
    if (!bitmap)
        return;
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        // The old bitmap goes back first, since a bitmap still selected into a context cannot be
        // deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(bitmap);
}

void DrawDibResource(HDC dc, HGLOBAL resource, int x, int y, int width, int height, int sourceX, int sourceY)
{
    const void* data = nullptr;
    size_t size = 0;
    DibLayout dib;
    // The handle must come from a load made here, because the size needed to check the DIB is
    // looked up in the list.
    if (!FindLoaded(resource, &data, &size) || !ParseDib(data, size, &dib))
        return;
    if (width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0)
        return;
    // The banded path needs an 8-bit screen, an 8-bit DIB, direct drawing off and a beginRows
    // callback. In any other case Windows draws the DIB itself.
    if (!(ScreenDepth() == 8 && dib.bits == 8 && !g_direct && g_havePath && g_path.beginRows)) {
        // Source y is measured from the bottom of a bottom-up DIB.
        int fromBottom = height == dib.height ? sourceY : dib.height - sourceY - height;
        // For a DIB 100 rows high, 20 rows from source row 10 start at 100 - 10 - 20 = 70 from the
        // bottom. A full-height draw passes sourceY unchanged.
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), sourceX, fromBottom, 0,
                          static_cast<UINT>(dib.height), dib.pixels, reinterpret_cast<const BITMAPINFO*>(dib.header),
                          DIB_RGB_COLORS);
        return;
    }
    RealizeProgramPalette(dc);
    // Clipped to the DIB, since the copy loop below reads rows straight from memory. A source
    // origin beyond the edge leaves nothing to draw.
    if (width > dib.width - sourceX)
        width = dib.width - sourceX;
    if (height > dib.height - sourceY)
        height = dib.height - sourceY;
    if (width <= 0 || height <= 0)
        return;
    // As many rows as fit in 32768 bytes with the width rounded up to a multiple of 4: width 101
    // counts as 104 and gives 315 rows. The widest DIB accepted, 32767, gives one.
    int band = 32768 / ((width + 3) & ~3);
    if (band < 1)
        band = 1;
    // Rows are packed here at the exact width, without padding, so the buffer never needs more
    // than the band allowance.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(band) * static_cast<size_t>(width)]);
    if (!buffer)
        return;
    // A nonzero answer means the drawing was not started, so endRows is not called for it.
    if (g_path.beginRows(dc, width, band, dib.Colors(), dib.colorCount) != 0)
        return;
    for (int done = 0; done < height; done += band) {
        // The last band may be short: 700 rows in bands of 315 go out as 315, 315 and 70.
        const int rows = height - done < band ? height - done : band;
        for (int r = 0; r < rows; ++r)
            std::memcpy(buffer.get() + static_cast<size_t>(r) * static_cast<size_t>(width),
                        dib.Row(sourceY + done + r) + sourceX, static_cast<size_t>(width));
        g_path.drawRows(buffer.get(), rows, width, x, y + done);
    }
    g_path.endRows();
}

HGLOBAL LoadDibResourceAsRgb(int id, int32_t* width, int32_t* height)
{
    const void* data = nullptr;
    size_t size = 0;
    DibLayout dib;
    if (!ResourceBytes(MAKEINTRESOURCE(id), &data, &size, nullptr) || !ParseDib(data, size, &dib))
        return nullptr;
    size_t bytes = 0;
    // The output takes 4 bytes a pixel whatever the source depth, and the size is checked before
    // anything is allocated. Depths other than 8 and 24 are refused.
    if ((dib.bits != 8 && dib.bits != 24) || !CheckedImageBytes(dib.width, dib.height, 32, 1, &bytes))
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* out = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!out) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    // Each pixel becomes 255, red, green, blue. The output pointer runs on across rows without
    // padding, while the source pointer is fetched afresh for each row because DIB rows are
    // padded.
    for (int32_t r = 0; r < dib.height; ++r) {
        const uint8_t* s = dib.Row(r);
        for (int32_t i = 0; i < dib.width; ++i, out += 4) {
            out[0] = 255;
            if (dib.bits == 24) {
                // 24-bit DIB pixels are stored blue first, so the three bytes are reversed.
                out[1] = s[3 * i + 2];
                out[2] = s[3 * i + 1];
                out[3] = s[3 * i];
            } else if (s[i] < dib.colorCount) {
                // The colour table has the entries the header names, which
                // need not be 256.
                const RGBQUAD& c = dib.Colors()[s[i]];
                out[1] = c.rgbRed;
                out[2] = c.rgbGreen;
                out[3] = c.rgbBlue;
            } else {
                // An index beyond the colour table becomes black instead of reading past the
                // table.
                out[1] = out[2] = out[3] = 0;
            }
        }
    }
    // Unlocked but not freed: the block passes to the caller, who releases it with GlobalFree. The
    // sizes are written only on this successful path.
    GlobalUnlock(block);
    if (width)
        *width = dib.width;
    if (height)
        *height = dib.height;
    return block;
}

int LoadDibResourceIntoSlot(int id, ImageBufferRecord* array, int index)
{
    // The array's length is not known here, so the caller must keep the index below it.
    if (!array || index < 0)
        return -1;
    // Filled in a local first, so a failed load leaves the slot as it was.
    ImageBufferRecord record;
    record.block = LoadDibResourceAsRgb(id, &record.width, &record.height);
    if (!record.block)
        return -1;
    array[index] = record;
    return 0;
}
