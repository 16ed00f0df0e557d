/*
 * Keeps one off-screen image, the sheet, on which a set of preview cells is laid out, so that they
 * can be filled, read back and printed as a single picture. CreatePreviewCellImage comes first: it
 * sizes the sheet from the given rectangles and publishes it in two file-wide variables. The pixel
 * calls then look a cell up by index and work on its rectangle, returning -1 when there is no such
 * cell. Creating another sheet or freeing this one ends the life of the pointer
 * GetPreviewCellImage hands out.
 */
#include "operations/panels/PreviewCellImage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/PrintingCalls.h"
#include "operations/panels/PreviewPixels.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The block stays locked for as long as the sheet exists, because g_sheet points into it. Both
// variables are set together and cleared together.
HGLOBAL g_sheetBlock = nullptr;
PreviewCellImage* g_sheet = nullptr;

// The record already contains the first cell, so nine cells need room for eight more. The clamp
// keeps a count of 0 from turning into a huge unsigned size.
size_t SheetBytes(int count)
{
    return sizeof(PreviewCellImage) + static_cast<size_t>(std::max(count - 1, 0)) * sizeof(PreviewCellRect);
}

const PreviewCellRect* Cell(int cell)
{
    if (g_sheet == nullptr || cell < 0 || cell >= g_sheet->cellCount)
        return nullptr;
    return &g_sheet->cells[cell];
}

// The narrowing loses nothing: creation rejects negative edges and sheets larger than INT16_MAX.
ShortRect CellShortRect(const PreviewCellRect& c)
{
    return ShortRect(static_cast<int16_t>(c.left), static_cast<int16_t>(c.top), static_cast<int16_t>(c.right),
                     static_cast<int16_t>(c.bottom));
}

int16_t TransferCellPixels(uint8_t* buffer, uint8_t channelMask, int cell, bool store)
{
    const PreviewCellRect* c = Cell(cell);
    if (c == nullptr || buffer == nullptr)
        return -1;
    const ImagePlaneDescriptor& plane = g_sheet->image.planes[0];
    const uint8_t full = static_cast<uint8_t>(plane.planeMask & 0x0F);
    // Channels the sheet does not have are dropped first, so a mask of 0x0F on a sheet with 0x07
    // counts as a request for whole pixels.
    const uint8_t m = static_cast<uint8_t>(channelMask & full);
    const int rows = c->bottom - c->top, columns = c->right - c->left;
    if (m != 0 && m == full) {
        int16_t status = TmmSelectImage(plane.tmmImage);
        if (status < 0)
            return status;
        return store ? TmmPutPixelRect(buffer, c->top, c->left, rows, columns, full)
                     : TmmGetPixelRect(buffer, c->top, c->left, rows, columns, full);
    }
    // A single channel goes through its own plane handle. A mix such as 0x03 out of 0x07 fits
    // neither path and ends in -1, as does an empty mask.
    if (std::popcount(static_cast<unsigned>(m)) == 1) {
        int16_t status = TmmSelectImage(PlaneHandleFromMask(&plane, m));
        if (status < 0)
            return status;
        return store ? TmmPutPlaneRect(buffer, c->top, c->left, rows, columns)
                     : TmmGetPlaneRect(buffer, c->top, c->left, rows, columns);
    }
    return -1;
}

} // namespace

// The source record must not be the one inside the current sheet, because that sheet is freed
// before the record is read. Returns 0 on success; on failure no sheet remains, not even the
// previous one.
int16_t CreatePreviewCellImage(const ImageDescriptorRecord* image, int count, const ShortRect* rects)
{
    // One sheet at a time: a sheet left over is freed, not lost.
    FreePreviewCellImage();
    if (image == nullptr || count <= 0 || rects == nullptr)
        return kStatusOutOfMemory;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SheetBytes(count));
    if (block == nullptr)
        return kStatusOutOfMemory;
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
        GlobalFree(block);
        return kStatusOutOfMemory;
    }
    // The block is raw memory, so the record and each cell after the first are constructed in
    // place.
    auto* sheet = new (memory) PreviewCellImage();
    for (int i = 1; i < count; ++i)
        new (&sheet->cells[i]) PreviewCellRect();
    sheet->cellCount = static_cast<int16_t>(count);
    int32_t right = 0, bottom = 0;
    for (int i = 0; i < count; ++i) {
        PreviewCellRect& c = sheet->cells[i];
        // Shifting by two pixels here and adding two more to the size below leaves a margin on
        // every side: one cell of 0,0,96,96 moves to 2,2,98,98 on a sheet of 100 by 100.
        c.left = rects[i].left + 2;
        c.top = rects[i].top + 2;
        c.right = rects[i].right + 2;
        c.bottom = rects[i].bottom + 2;
        right = std::max(right, c.right);
        bottom = std::max(bottom, c.bottom);
    }
    const int32_t width = right + 2, height = bottom + 2;
    // A bad size is only noted here. It later turns into a handle of -1, so that it shares the
    // cleanup of a failed image creation.
    bool fits = width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX;
    for (int i = 0; i < count && fits; ++i)
        fits = sheet->cells[i].left >= 0 && sheet->cells[i].top >= 0 && sheet->cells[i].right >= sheet->cells[i].left &&
               sheet->cells[i].bottom >= sheet->cells[i].top;

    // The copy describes the sheet; nothing the source record owns (its
    // journal, outline, text layer, side block) is shared with it.
    ImageDescriptorRecord& copy = sheet->image;
    copy = *image;
    copy.journal = nullptr;
    copy.outline = nullptr;
    copy.outlineShown = 0;
    copy.textLayer = nullptr;
    copy.textLayerSize = 0;
    copy.sideBlock = nullptr;
    copy.sideBlockSize = 0;
    copy.width = static_cast<int16_t>(width);
    copy.height = static_cast<int16_t>(height);
    copy.currentPlane = 1;
    copy.layerFlags = static_cast<uint16_t>(copy.layerFlags & ~0x100);
    copy.planes[1] = ImagePlaneDescriptor{};
    copy.planes[2] = ImagePlaneDescriptor{};
    ImagePlaneDescriptor& plane = copy.planes[0];
    plane.width = copy.width;
    plane.height = copy.height;
    plane.selection = ShortRect(0, 0, copy.width, copy.height);
    plane.planeMask = static_cast<uint8_t>(plane.planeMask | 0x80);
    // The copied handle still names the source's pixels. It is cleared until the sheet has its
    // own, because FreePreviewCellImage deletes a positive handle found here.
    plane.tmmImage = 0;

    const int16_t handle =
        fits ? CreateScratchTmmImage(copy.width, copy.height, image->planes[0].depth, true) : static_cast<int16_t>(-1);
    if (handle <= 0) {
        // Placement new needs an explicit destructor call, and it must come before the memory is
        // unlocked and freed.
        sheet->~PreviewCellImage();
        GlobalUnlock(block);
        GlobalFree(block);
        return kStatusOutOfMemory;
    }
    // A new image is all 255: white for RGB and grey, but full ink in every
    // channel of a CMYK sheet, which would print black between the cells.
    if (plane.depth == 32 && TmmSelectImage(handle) >= 0)
        TmmFillPixelRect(0, 0, 0, copy.height, copy.width, 0x0F);
    plane.tmmImage = handle;
    // The sheet is published last, so the other functions never find one that is half built.
    g_sheetBlock = block;
    g_sheet = sheet;
    return 0;
}

// Does nothing without a sheet. The pixel image goes first, since its handle is stored in the
// record that is destroyed next.
void FreePreviewCellImage()
{
    if (g_sheet == nullptr)
        return;
    if (g_sheet->image.planes[0].tmmImage > 0)
        TmmDeleteImage(g_sheet->image.planes[0].tmmImage);
    g_sheet->~PreviewCellImage();
    GlobalUnlock(g_sheetBlock);
    GlobalFree(g_sheetBlock);
    g_sheet = nullptr;
    g_sheetBlock = nullptr;
}

void ReleasePreviewCellImage() { FreePreviewCellImage(); }

const PreviewCellImage* GetPreviewCellImage() { return g_sheet; }

// No buffer size is passed, so the caller must provide room for the cell's rows and columns in the
// requested channels.
int16_t LoadCellPixels(uint8_t* buffer, uint8_t channelMask, int cell)
{
    return TransferCellPixels(buffer, channelMask, cell, false);
}

int16_t StoreCellPixels(const uint8_t* buffer, uint8_t channelMask, int cell)
{
    // The write path only reads the buffer.
    return TransferCellPixels(const_cast<uint8_t*>(buffer), channelMask, cell, true);
}

// The cell's rectangle on the sheet is the source area; destRect says where the preview goes.
int16_t ReadCellPreview(HGLOBAL buffer, int cell, const ShortRect& destRect)
{
    const PreviewCellRect* c = Cell(cell);
    if (c == nullptr)
        return -1;
    return ReadPreviewPixelsInto(buffer, &g_sheet->image.planes[0], CellShortRect(*c), destRect, 1);
}

// Both cells are looked up before the callback runs, so it never sees a missing one. Its result is
// returned unchanged, which means a -1 can come from the lookup or from the callback.
int16_t ForCellPair(void* data, int cell, int32_t value, int otherCell, CellPairCallback callback)
{
    const PreviewCellRect* first = Cell(cell);
    const PreviewCellRect* other = Cell(otherCell);
    if (first == nullptr || other == nullptr || callback == nullptr)
        return -1;
    return callback(data, CellShortRect(*first), cell, value, CellShortRect(*other), otherCell,
                    &g_sheet->image.planes[0]);
}

int16_t PrintPreviewCellImage(int resetPrintOptions)
{
    if (g_sheet == nullptr)
        return -1;
    if (resetPrintOptions != 0) {
        // The sheet shows the tone and sharpening variations itself; the
        // print look's own levels must not be applied on top of them.
        OutputSettings& settings = *GetOutputSettings();
        settings.printSharpenLevel = 0;
        settings.printToneLevel = 0;
        settings.toneCurveOn = 0;
        settings.toneCurveLevel = 0;
    }
    UpdateProgress(1, 0);
    PrintRequest request;
    const uint8_t unread = 0;
    int16_t result = -1;
    // A non-zero result means the layout is ready, and only then is there a job to end. PrintImage
    // reports success as 1, which is turned into the 0 used here.
    if (PreparePrintLayout(&request, 1, &unread, &g_sheet->image, 0) != 0) {
        result = PrintImage(&g_sheet->image, 1) == 1 ? 0 : -1;
        EndPrintJob(0);
    }
    // Reached whether or not printing worked, so the progress call made before the layout is
    // always matched.
    UpdateProgress(0, 0);
    return result;
}
