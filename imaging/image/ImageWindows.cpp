/*
 * Keeps the records of open image views in a slot table, beside a pointer to the current one. A
 * new record does not become current by itself; SetActiveImageWindow does that, and freeing the
 * current record passes the role on. The default record lives outside the table, with a descriptor
 * built on first need and then reused. The engine services reach both kinds of record through a
 * set of function pointers installed here.
 */
#include "imaging/image/ImageWindows.h"

#include <cstring>
#include <new>

#include "imaging/display/ScreenPalettes.h"
#include "platform/win/Memory.h"
#include "services/ImageWindowAccess.h"

// The engine services walk the whole palette-window table through the readers.
static_assert(kPaletteWindowSlots == kPaletteWindowTableSlots);

namespace {

struct WindowTable {
    int16_t count = 0;
    ImageWindowRecord* records[kImageWindowLimit] = {};
    HGLOBAL blocks[kImageWindowLimit] = {};
};

WindowTable g_windows;
ImageWindowRecord* g_current = nullptr;

// Not in g_windows, so counting, indexing and searching by image never meet it. Its descriptor is
// likewise outside the image registry and takes no serial from it.
ImageWindowRecord g_defaultWindow;
HGLOBAL g_defaultImageBlock = nullptr;
ImageDescriptorRecord* g_defaultImage = nullptr;
// Either null or the address of g_defaultWindow: UseDefaultImageWindow sets it, preparing or
// releasing the default window clears it.
ImageWindowRecord* g_defaultInUse = nullptr;

ImageWindowRecord* FirstRecord()
{
    for (ImageWindowRecord* record : g_windows.records) {
        if (record)
            return record;
    }
    return nullptr;
}

// The default descriptor is made once and lives for the whole process.
bool MakeDefaultImage()
{
    if (g_defaultImage)
        return true;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(ImageDescriptorRecord));
    void* memory = block ? GlobalLock(block) : nullptr;
    if (!memory) {
        if (block)
            GlobalFree(block);
        return false;
    }
    // Reached only once the block is locked, so a failed attempt leaves g_defaultImage null and
    // the next call tries again.
    g_defaultImageBlock = block;
    std::memset(memory, 0, sizeof(ImageDescriptorRecord));
    g_defaultImage = new (memory) ImageDescriptorRecord;
    g_defaultImage->type = kImageTypeRgbPlane2;
    return true;
}

} // namespace

ImageWindowRecord* AllocateImageWindowRecord()
{
    if (g_windows.count >= kImageWindowLimit)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(ImageWindowRecord));
    void* memory = block ? GlobalLock(block) : nullptr;
    if (!memory) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    // Cleared: the display path reads dc and offsetByClient before any
    // caller needs to set them.
    std::memset(memory, 0, sizeof(ImageWindowRecord));
    auto* record = new (memory) ImageWindowRecord;
    int slot = 0;
    while (g_windows.records[slot])
        ++slot;
    g_windows.records[slot] = record;
    g_windows.blocks[slot] = block;
    ++g_windows.count;
    return record;
}

// A record that is not in the table, such as the default one, matches no slot and nothing is
// freed. Emptying the table also clears a current record that was set from outside it, since
// FirstRecord then returns null.
void FreeImageWindowRecord(ImageWindowRecord* record)
{
    if (!record)
        return;
    for (int slot = 0; slot < kImageWindowLimit; ++slot) {
        if (g_windows.records[slot] != record)
            continue;
        HGLOBAL block = g_windows.blocks[slot];
        g_windows.records[slot] = nullptr;
        g_windows.blocks[slot] = nullptr;
        --g_windows.count;
        GlobalUnlock(block);
        GlobalFree(block);
        // A freed current record hands over to a record that still exists,
        // never to an empty slot.
        if (g_current == record || g_windows.count == 0)
            g_current = FirstRecord();
        return;
    }
}

int16_t CountImageWindows() { return g_windows.count; }

int16_t GetImageWindowLimit() { return kImageWindowLimit; }

ImageWindowRecord* GetImageWindowByIndex(int n)
{
    if (n < 0)
        return nullptr;
    int seen = 0;
    for (ImageWindowRecord* record : g_windows.records) {
        if (record && seen++ == n)
            return record;
    }
    return nullptr;
}

// With several windows on one image, the one in the lowest slot is returned. A null image matches
// the first record that has no image set.
ImageWindowRecord* FindImageWindowForImage(const ImageDescriptorRecord* image)
{
    for (ImageWindowRecord* record : g_windows.records) {
        if (record && record->image == image)
            return record;
    }
    return nullptr;
}

ImageWindowRecord* GetActiveImageWindow() { return g_current; }

// The pointer is stored without looking it up in the table; null means no current window.
void SetActiveImageWindow(ImageWindowRecord* record) { g_current = record; }

ImageDescriptorRecord* GetActiveImage() { return g_current ? g_current->image : nullptr; }

// Either pointer may be null when the caller wants just the other value.
void GetActiveImageFormat(int16_t* depth, int16_t* type)
{
    int16_t d = 24, t = kImageTypeRgb;
    if (g_windows.count > 0 && g_current && g_current->image) {
        d = g_current->image->depth;
        t = g_current->image->type;
        // The low three bits are the colour channels: view mask 0x87 gives 0x07 and keeps depth
        // 24, while 0x81 gives 0x01 and reports 8. The type is still the image's own.
        if (d >= 24 && (g_current->viewMask & 0x07) != 0x07)
            d = 8;
    }
    if (depth)
        *depth = d;
    if (type)
        *type = t;
}

ImageWindowRecord* GetDefaultImageWindow() { return &g_defaultWindow; }

// Sets the default record up with all colour channels viewed, no window and not in use. On failure
// it returns before changing any of this.
int16_t PrepareDefaultImageWindow()
{
    if (!MakeDefaultImage())
        return -1;
    g_defaultImage->depth = 24;
    g_defaultWindow.viewMask = kViewAllColorChannels;
    g_defaultWindow.image = g_defaultImage;
    g_defaultWindow.window = nullptr;
    g_defaultInUse = nullptr;
    return 0;
}

ImageDescriptorRecord* UseDefaultImageWindow()
{
    // The one descriptor is shared by every use of the default window, so its depth is put back to
    // 24 each time; the type is set just once, when it is made.
    if (MakeDefaultImage())
        g_defaultImage->depth = 24;
    // Marked in use even when no descriptor could be made; the caller learns of that from the null
    // result.
    g_defaultInUse = &g_defaultWindow;
    g_defaultWindow.image = g_defaultImage;
    return g_defaultImage;
}

ImageWindowRecord* GetDefaultWindowInUse() { return g_defaultInUse; }

// The image and its descriptor stay attached for the next use.
void ReleaseDefaultImageWindow()
{
    g_defaultWindow.window = nullptr;
    g_defaultInUse = nullptr;
}

void ClearDefaultWindowRects()
{
    g_defaultWindow.clientRect = ShortRect();
    g_defaultWindow.visible = LongRect();
    g_defaultWindow.pendingRect = ShortRect();
}

void InstallImageWindowAccess()
{
    // Static because its address is handed on and must outlast this call. The entries are
    // positional and have to follow the field order of ImageWindowAccess. The first two read
    // through the record directly, so they need a non-null one.
    static const ImageWindowAccess access{
        [](const ImageWindowRecord* record) { return record->window; },
        [](const ImageWindowRecord* record) { return record->dc; },
        []() -> const ImageWindowRecord* { return GetDefaultImageWindow(); },
        SelectEnginePalette,
        GetEnginePalette,
        GetPaletteWindowSlot,
        WindowPaletteWasPrepared,
    };
    SetImageWindowAccess(&access);
}

void ResetImageWindowTable()
{
    g_windows = WindowTable{};
    // Cleared with the table so that GetActiveImage cannot reach a record the table no longer
    // lists. The default record is left as it is.
    g_current = nullptr;
}
