// Running one plug-in: a filter over the current plane of an image window,
// or an acquire module that delivers new images.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "acquire/PluginHost.h"
#include "imagedoc/ImageDocumentData.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Limits.h"
#include "services/ProgressWindow.h"

namespace {

// Pixels travel between a plug-in's own blocks and the stored image in bands through a region
// buffer of at least this many bytes. A filter run alternates between filling buffers for the
// rectangles the plug-in names in its record, calling it, and writing the out buffer back, until
// it names no more. An acquire run goes the other way: it builds a new image from the record, and
// StoreAcquiredData copies in each block the module delivers. That function takes no arguments, so
// it finds its run through g_acquire, which is filled just while one image is being received.
constexpr uint32_t kPluginRegionBytes = 16384;

// Depths below 24 count as one plane, bilevel included. Code that handles packed bits has to test
// for depth 1 itself, as StoreAcquiredData does.
int PlaneCountOf(const ImagePlaneDescriptor& plane)
{
    return plane.depth == 32 ? 4 : (plane.depth == 24 ? 3 : 1);
}

// Inverted rectangles count as empty too, so code past this test can rely on a width and height of
// at least 1.
bool RectEmpty(const PluginRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Clips a rectangle a plug-in asked for to the plane; an empty one becomes
// {0, 0, 0, 0}.
void ClipToPlane(PluginRect* r, int width, int height)
{
    // With a width of 100, a request for columns 90 to 120 becomes 90 to 100. One for 120 to 150
    // collapses to 100 to 100 and ends as the all-zero rectangle.
    r->left = static_cast<int16_t>(std::clamp<int>(r->left, 0, width));
    r->right = static_cast<int16_t>(std::clamp<int>(r->right, 0, width));
    r->top = static_cast<int16_t>(std::clamp<int>(r->top, 0, height));
    r->bottom = static_cast<int16_t>(std::clamp<int>(r->bottom, 0, height));
    if (RectEmpty(*r))
        *r = PluginRect{0, 0, 0, 0};
}

// The planes a plug-in asked for, kept inside 0..planes-1: the count and
// the first.
int PlanesAsked(int16_t* low, int16_t* high, int planes)
{
    *low = static_cast<int16_t>(std::clamp<int>(*low, 0, planes - 1));
    *high = static_cast<int16_t>(std::clamp<int>(*high, 0, planes - 1));
    // Both ends are already inside the plane range here. With three planes, a request for 5 and 5
    // becomes 2 and 2 and counts as one plane.
    if (*low == *high || planes == 1)
        return 1;
    // A reversed request is put in order in the caller's own fields, so low is the first plane
    // afterwards: 2 and 0 become 0 and 2, three planes.
    if (*high < *low)
        std::swap(*low, *high);
    return *high - *low + 1;
}

// The channels of `count` interleaved planes from the low plane on. A run
// that starts past the first plane (green and blue of RGB, the last three
// of CMYK) takes its own channels, never the first ones.
uint8_t ChannelMaskFor(int count, int lowPlane)
{
    // Four channels are the most an image has. The answer 0xFF has bits outside every channel set
    // of one to four planes, so the callers' test against allChannels turns it away.
    if (count < 1 || count > 4 || lowPlane < 0 || lowPlane + count > 4)
        return 0xFF; // no plane has these channels: refused by the caller
    // Bit n stands for channel n. Two planes from plane 1 on, green and blue, give 3 << 1 = 6.
    return static_cast<uint8_t>(((1u << count) - 1) << lowPlane);
}

} // namespace

// Works out how many bytes of memory a filter is offered: the budget in KB, less 96 KB per plane
// for each started 256 columns of width, less a fixed 256 KB. A budget that does not cover these
// gives 262144, and the offer never passes 786432.
int32_t PluginFilterMaxSpace(uint32_t budgetKB, int width, int planes)
{
    // With 2000 KB, width 1000 and 3 planes this is 2000 - 4 * 3 * 96 - 256 = 592 KB, or 606208
    // bytes. The sum is made in 64 bits so that a large budget cannot overflow before the cap
    // below.
    int64_t space = (int64_t{budgetKB} - int64_t{(width + 255) / 256} * planes * 96 - 256) * 1024;
    if (space < 0)
        space = 262144;
    return static_cast<int32_t>(std::min<int64_t>(space, 786432));
}

// Copies a rectangle between the image and a plug-in's interleaved buffer, in bands as high as the
// region allows: to the plug-in when write is 0, to the image otherwise. The buffer's first byte
// belongs to the rectangle's top left pixel. Every refusal or failure gives kPluginOutOfMemory; a
// write that fails midway leaves the earlier bands stored, so the caller has to roll back.
int TransferPluginRect(TmmRegionBuffer* region, const ImagePlaneDescriptor& plane, uint8_t* buffer,
                       int32_t rowBytes, const PluginRect& rect, int planeCount, int lowPlane, int write)
{
    if (RectEmpty(rect))
        return 0;
    const int planes = PlaneCountOf(plane);
    // The rectangle must already lie inside the plane. Nothing is clipped here, because moving an
    // edge would shift the buffer's rows against the image.
    if (region == nullptr || buffer == nullptr || planeCount < 1 || lowPlane < 0 || lowPlane >= planes ||
        rect.left < 0 || rect.top < 0 || rect.right > plane.width || rect.bottom > plane.height)
        return kPluginOutOfMemory;
    const uint8_t mask = ChannelMaskFor(planeCount, lowPlane);
    // One bit for each plane of the image: 1 for one plane, 7 for three, 15 for four.
    const uint8_t allChannels = static_cast<uint8_t>((1u << planes) - 1);
    if ((mask & ~allChannels) != 0)
        return kPluginOutOfMemory;
    // The region moves one channel or all of them. A run of some of several
    // channels (green and blue, the last three of CMYK) is cut from whole
    // pixels, and written back into whole pixels read first, so that the
    // channels outside the run keep their values.
    const bool partial = planeCount > 1 && mask != allChannels;
    // For green and blue of RGB the mask is 6, so the region carries all three channels (7) and
    // regionPixel is 3, while the plug-in's pixels are 2 bytes. A single channel moves alone, at 1
    // byte a pixel.
    const uint8_t regionMask = partial ? allChannels : mask;
    const int regionPixel = std::popcount(static_cast<unsigned>(regionMask));
    const int width = rect.right - rect.left;
    const int64_t rowSize = int64_t{width} * planeCount;
    const int64_t regionRow = int64_t{width} * regionPixel;
    // Short plug-in rows would overlap. The second test guarantees that at least one row fits the
    // region, so chunk below is never 0 and the loop always advances.
    if (rowBytes < rowSize || regionRow > int64_t{region->size})
        return kPluginOutOfMemory;
    // Rows per band: 1000 RGB pixels take 3000 bytes, so a region of 16384 bytes holds 5 rows.
    const int chunk = static_cast<int>(region->size / static_cast<uint32_t>(regionRow));
    for (int top = rect.top; top < rect.bottom; top += chunk) {
        const int bottom = std::min<int>(rect.bottom, top + chunk);
        region->requestedPlanes = regionMask;
        SetTmmRegionRect(region, rect.left, top, rect.right, bottom);
        uint8_t* rows = buffer + static_cast<int64_t>(top - rect.top) * rowBytes;
        // A write needs no read when it replaces whole pixels or a single channel. A partial run
        // must read first, or the channels outside it would be stored with whatever the region
        // last held.
        if ((write == 0 || partial) && ReadTmmRegion(region) < 0)
            return kPluginOutOfMemory;
        for (int r = 0; r < bottom - top; ++r) {
            uint8_t* plugin = rows + int64_t{r} * rowBytes;
            uint8_t* stored = region->data + int64_t{r} * regionRow;
            if (!partial) {
                if (write == 0)
                    std::memcpy(plugin, stored, static_cast<size_t>(rowSize));
                else
                    std::memcpy(stored, plugin, static_cast<size_t>(rowSize));
                continue;
            }
            for (int x = 0; x < width; ++x) {
                uint8_t* own = plugin + int64_t{x} * planeCount;
                // lowPlane moves the pointer to the first channel of the run inside the whole
                // pixel; the channels beside it are not touched.
                uint8_t* whole = stored + int64_t{x} * regionPixel + lowPlane;
                if (write == 0)
                    std::memcpy(own, whole, static_cast<size_t>(planeCount));
                else
                    std::memcpy(whole, own, static_cast<size_t>(planeCount));
            }
        }
        if (write != 0) {
            region->requestedPlanes = regionMask;
            SetTmmRegionRect(region, rect.left, top, rect.right, bottom);
            region->rows = static_cast<int16_t>(bottom - top);
            region->columns = static_cast<int16_t>(width);
            if (WriteTmmRegion(region) < 0)
                return kPluginOutOfMemory;
        }
    }
    return 0;
}

// ---- Filters ------------------------------------------------------------------

namespace {

// One buffer for one side of a filter run, kept between continue calls and replaced only when a
// request needs more room. It owns its handle and releases it when it goes out of scope.
struct FilterBuffer {
    PluginHandle handle = nullptr;
    int64_t capacity = 0;

    ~FilterBuffer() { Free(); }
    void Free()
    {
        if (handle != nullptr)
            GetPluginHandleProcs()->dispose(handle);
        // Clearing the handle lets Free be called again without harm, which happens when a run
        // frees its buffers and the destructor follows.
        handle = nullptr;
        capacity = 0;
    }
    // A buffer of at least `bytes`; null when it cannot be had.
    void* Reserve(int64_t bytes)
    {
        // A smaller request reuses the block. Growing disposes of the old one without copying, so
        // an earlier address is dead after that and the caller must store the new one in the
        // record.
        if (handle != nullptr && bytes <= capacity)
            return GetPluginHandleProcs()->lock(handle, 0);
        Free();
        // newHandle takes a 32-bit size, so a larger request is refused here instead of being cut
        // short by the cast.
        if (bytes > INT32_MAX)
            return nullptr;
        handle = GetPluginHandleProcs()->newHandle(static_cast<int32_t>(std::max<int64_t>(bytes, 1)));
        if (handle == nullptr)
            return nullptr;
        capacity = bytes;
        return GetPluginHandleProcs()->lock(handle, 0);
    }
};

void SetColor(PluginColor* color, const uint8_t rgb[3])
{
    // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 becomes 65535 and 128
    // becomes 32896.
    color->red = static_cast<uint16_t>(rgb[0] * 257);
    color->green = static_cast<uint16_t>(rgb[1] * 257);
    color->blue = static_cast<uint16_t>(rgb[2] * 257);
}

// Gives the plug-in the current colours in two forms, 16 bits per component and raw bytes. Grey
// images take the colour index for all three components, bitmaps turn it into pure black or white,
// and the other modes use the RGB colour.
void FillColours(PluginFilterRecord* record, const ImageDescriptorRecord& image, int mode)
{
    uint8_t back[3] = {};
    uint8_t fore[3] = {};
    if (mode == kPluginModeGrey) {
        std::fill(back, back + 3, GetBackgroundIndex());
        std::fill(fore, fore + 3, GetForegroundIndex());
    } else if (mode == kPluginModeBitmap) {
        // A bitmap has no shades, so an index of 128 or more counts as 255 and a lower one as 0.
        std::fill(back, back + 3, GetBackgroundIndex() >= 128 ? 255 : 0);
        std::fill(fore, fore + 3, GetForegroundIndex() >= 128 ? 255 : 0);
    } else {
        std::memcpy(back, GetBackgroundColor(), 3);
        std::memcpy(fore, GetForegroundColor(), 3);
    }
    (void)image;
    SetColor(&record->background, back);
    SetColor(&record->foreground, fore);
    // CMYK is the one mode that fills four bytes, with its own colour values; elsewhere the fourth
    // byte is left as it was.
    if (mode == kPluginModeCmyk) {
        std::memcpy(record->backColor, GetBackgroundCmyk(), 4);
        std::memcpy(record->foreColor, GetForegroundCmyk(), 4);
    } else {
        std::memcpy(record->backColor, back, 3);
        std::memcpy(record->foreColor, fore, 3);
    }
}

// Prepares one side (in or out) of a continue call: clips the plug-in's
// request, sizes the buffer and reads the pixels. 0 or -7001.
int PrepareSide(TmmRegionBuffer* region, const ImagePlaneDescriptor& plane, PluginRect* rect, int16_t* low,
                int16_t* high, void** data, int32_t* rowBytes, FilterBuffer* buffer, int* count)
{
    // The clipped rectangle and the ordered planes are written back into the record, so the
    // plug-in sees what it really got. An empty request leaves data, rowBytes and count unchanged.
    ClipToPlane(rect, plane.width, plane.height);
    if (RectEmpty(*rect))
        return 0;
    *count = PlanesAsked(low, high, PlaneCountOf(plane));
    const int64_t row = int64_t{rect->right - rect->left} * *count;
    *rowBytes = static_cast<int32_t>(row);
    auto* bytes = static_cast<uint8_t*>(buffer->Reserve(row * (rect->bottom - rect->top)));
    if (bytes == nullptr)
        return kPluginOutOfMemory;
    *data = bytes;
    // The out side is read as well as the in side, so pixels the plug-in leaves alone in its out
    // buffer are written back with their present values.
    return TransferPluginRect(region, plane, bytes, *rowBytes, *rect, *count, *low, 0);
}

} // namespace

// Runs a filter through parameters, prepare, start, any number of continue calls and finish, on
// the image or its floating plane. Answers 0, the plug-in's own non-zero result, or
// kPluginOutOfMemory. Once prepare has succeeded, every failure goes through fail, which restores
// the pixels if a version was saved.
int RunPluginFilter(PluginModule* module, ImageWindowRecord* window)
{
    if (module == nullptr || window == nullptr || window->image == nullptr)
        return kPluginOutOfMemory;
    ImageDescriptorRecord* image = window->image;
    ImagePlaneDescriptor* plane = &image->planes[image->currentPlane == 2 ? 1 : 0];
    const ImagePlaneDescriptor& whole = image->planes[0];

    PluginFilterRecord record{};
    // The record keeps the address of this local, so it has to live until the last call to the
    // plug-in.
    int32_t windowWord = static_cast<int32_t>(reinterpret_cast<intptr_t>(window->window));
    record.serialNumber = 0;
    record.abortProc = TestPluginAbort;
    record.progressProc = UpdatePluginProgress;
    record.parameters = nullptr;
    record.hostSig = VL_PLUGIN_HOST_SIGNATURE;
    record.hostProc = PluginHostProcCall;
    record.platformData = &windowWord;
    record.bufferProcs = GetPluginBufferProcs();
    record.handleProcs = GetPluginHandleProcs();
    record.propertyProcs = GetPluginPropertyProcs();
    // Points are given as vertical, then horizontal. For a floating plane imageSize is that
    // plane's own size, while wholeSize below is the size of the image under it.
    record.imageSize = PluginPoint{plane->height, plane->width};
    record.wholeSize = PluginPoint{whole.height, whole.width};
    record.floatCoord = PluginPoint{plane->origin.y, plane->origin.x};
    record.filterRect = PluginRect{plane->selection.top, plane->selection.left, plane->selection.bottom,
                                   plane->selection.right};
    // Resolutions are passed as 16.16 fixed point: 72 dpi becomes 72 << 16, or 0x480000.
    record.imageHRes = static_cast<int32_t>(uint32_t{plane->xResolution} << 16);
    record.imageVRes = static_cast<int32_t>(uint32_t{plane->yResolution} << 16);
    int mode = kPluginModeGrey;
    if (image->depth == 32) {
        record.planes = 4;
        mode = kPluginModeCmyk;
    } else if (image->depth == 24) {
        record.planes = 3;
        mode = kPluginModeRgb;
    } else if (image->depth == 1) {
        record.planes = 1;
        mode = kPluginModeBitmap;
    } else {
        record.planes = 1;
        mode = image->type == kImageTypeIndexed ? kPluginModeIndexed : kPluginModeGrey;
    }
    record.imageMode = static_cast<int16_t>(mode);
    record.isFloating = image->currentPlane == 2 ? 1 : 0;
    record.haveMask = 0;
    record.autoMask = 1;
    FillColours(&record, *image, mode);

    // Nothing is held yet at this call or at prepare, so a non-zero result from either returns
    // directly, without a finish call or a roll-back.
    int16_t result = CallPlugin(module, kPluginFilterParameters, &record);
    if (result != 0)
        return result;
    record.maxSpace = PluginFilterMaxSpace(GetPluginMemoryBudget(), plane->width, record.planes);
    record.bufferSpace = record.maxSpace;
    result = CallPlugin(module, kPluginFilterPrepare, &record);
    if (result != 0)
        return result;

    bool saved = false;
    bool changed = false;
    FilterBuffer inBuffer;
    FilterBuffer outBuffer;
    TmmRegionBuffer* region = nullptr;
    bool progress = false;
    // A run that stops early: finish, release, and go back to the pixels
    // from before the run.
    auto fail = [&](int status) {
        // Finish comes before the buffers are freed, because inData and outData in the record
        // still point into them.
        CallPlugin(module, kPluginFilterFinish, &record);
        if (region != nullptr)
            CloseTmmRegionBuffer(region);
        region = nullptr;
        inBuffer.Free();
        outBuffer.Free();
        if (saved)
            RollBackToSavedVersion(image);
        if (progress)
            UpdateProgress(kProgressEnd, 0);
        return status;
    };

    const uint8_t planeCode = image->depth == 32 ? 0x8F : (image->depth > 8 ? 0x87 : 0x81);
    // A negative answer stops the run and 0 marks a version saved for it. A positive one lets the
    // filter go on with saved false, so no later path rolls back a version that this run did not
    // take.
    const int16_t undo = SaveUndoRegion(image, 0, planeCode, 1);
    if (undo < 0)
        return fail(kPluginOutOfMemory);
    saved = undo == 0;
    // A whole row of the widest request always fits the region buffer.
    const uint32_t regionBytes = std::max<uint32_t>(kPluginRegionBytes, static_cast<uint32_t>(plane->width) * 4);
    // The record promises the plug-in that the host masks (autoMask): what
    // it writes back goes through the selection mask, so that a selection
    // that is not a rectangle keeps the pixels outside it, as the program's
    // own filters do. Reading is not masked.
    region = OpenTmmRegionBuffer(plane->tmmImage, regionBytes, kRegionStoredLayout | kRegionMaskBlend);
    if (region == nullptr)
        return fail(kPluginOutOfMemory);
    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(kStringPluginFilterProgress);
    progress = true;

    // The start call has to name the first rectangles itself. If it leaves all three empty, the
    // loop ends at once and the run finishes without a change.
    record.inRect = record.outRect = record.maskRect = PluginRect{0, 0, 0, 0};
    result = CallPlugin(module, kPluginFilterStart, &record);
    if (result != 0)
        return fail(result);
    // Each pass serves the rectangles left by the previous call. Since maskRect is cleared after
    // every continue call, a mask alone can bring on only the first pass; later ones need an in or
    // out rectangle.
    for (;;) {
        if (RectEmpty(record.inRect) && RectEmpty(record.outRect) && RectEmpty(record.maskRect))
            break;
        int inCount = 0;
        int outCount = 0;
        if (PrepareSide(region, *plane, &record.inRect, &record.inLoPlane, &record.inHiPlane, &record.inData,
                        &record.inRowBytes, &inBuffer, &inCount) != 0)
            return fail(kPluginOutOfMemory);
        ClipToPlane(&record.outRect, plane->width, plane->height);
        PluginRect written{0, 0, 0, 0};
        if (!RectEmpty(record.outRect)) {
            if (PrepareSide(region, *plane, &record.outRect, &record.outLoPlane, &record.outHiPlane, &record.outData,
                            &record.outRowBytes, &outBuffer, &outCount) != 0)
                return fail(kPluginOutOfMemory);
            // Rectangle, plane count and low plane are kept outside the record, because the
            // continue call overwrites the record with its next request. The write-back must
            // describe the block as it was handed out.
            written = record.outRect;
        }
        const int16_t low = record.outLoPlane;
        result = CallPlugin(module, kPluginFilterContinue, &record);
        if (result != 0)
            return fail(result);
        if (!RectEmpty(written)) {
            // The host's own buffer is written back, whatever the plug-in
            // did to the record's pointer meanwhile.
            auto* bytes = static_cast<uint8_t*>(GetPluginHandleProcs()->lock(outBuffer.handle, 0));
            // The row length is worked out again from the kept values and so equals the one
            // PrepareSide used for this buffer.
            const int32_t rowBytes = static_cast<int32_t>(int64_t{written.right - written.left} * outCount);
            if (TransferPluginRect(region, *plane, bytes, rowBytes, written, outCount, low, 1) != 0)
                return fail(kPluginOutOfMemory);
            changed = true;
        }
        // The plug-in asks for its next rectangles in the record; a mask
        // alone is never read (the host offers none).
        record.maskRect = PluginRect{0, 0, 0, 0};
    }
    CallPlugin(module, kPluginFilterFinish, &record);
    CloseTmmRegionBuffer(region);
    region = nullptr;
    inBuffer.Free();
    outBuffer.Free();
    // The area is a copy, so moving it by the floating plane's origin into image coordinates
    // leaves the plane's selection as it is.
    if (changed) {
        image->changed = 1;
        ShortRect area = plane->selection;
        if (image->currentPlane == 2)
            area.Offset(plane->origin.x, plane->origin.y);
        RefreshImageArea(&area);
    } else if (saved) {
        // Nothing was written: the version taken for the run is dropped
        // again so that Undo does not undo nothing.
        RollBackToSavedVersion(image);
    }
    UpdateProgress(kProgressEnd, 0);
    return 0;
}

// ---- Acquire modules -------------------------------------------------------------

namespace {

// The image an acquire run is filling, for StoreAcquiredData.
struct AcquireRun {
    // All three are null between images. The record and the image belong to RunAcquirePlugin,
    // which also opens and closes the region.
    PluginAcquireRecord* record = nullptr;
    ImageDescriptorRecord* image = nullptr;
    TmmRegionBuffer* region = nullptr;
};
AcquireRun g_acquire;

// An unknown mode gives -1 and depth 0, which DescribeAcquiredImage turns into kPluginBadImage.
int16_t ImageTypeForMode(int mode, int16_t* depth)
{
    switch (mode) {
    case kPluginModeBitmap: *depth = 1; return kImageTypeBitmap;
    case kPluginModeGrey: *depth = 8; return kImageTypeGrey;
    case kPluginModeIndexed: *depth = 8; return kImageTypeIndexed;
    case kPluginModeRgb: *depth = 24; return kImageTypeRgb;
    case kPluginModeCmyk: *depth = 32; return kImageTypeFourChannel;
    default: *depth = 0; return -1;
    }
}

// A resolution of the record as 16.16 fixed point: whole dots per inch
// below 65536 are shifted up, anything below 1 becomes 72 dpi.
int32_t Resolution(int32_t value)
{
    // So 0 becomes 72 << 16, a whole 300 becomes 300 << 16, and a value that is already fixed
    // point, such as 0x480000, passes through unchanged.
    if (value < 1)
        return 72 << 16;
    if (value < 65536)
        return value << 16;
    return value;
}

// Frees an image nobody took over, at whatever stage it is. The pending entry is cleared first so
// that it does not keep a pointer to freed memory, and a descriptor that never got pixels is
// released on its own.
void ReleaseImage(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return;
    if (GetPendingNewImage() == image)
        SetPendingNewImage(nullptr);
    if (image->planes[0].tmmImage != 0)
        FreeImage(image);
    else
        FreeImageDescriptor(image);
}

// Describes the new image from the record and gives it its pixels: 0,
// -27000 for a description that cannot be made, or the allocation status.
int DescribeAcquiredImage(const PluginAcquireRecord& record, ImageDescriptorRecord* image)
{
    int16_t depth = 0;
    const int16_t type = ImageTypeForMode(record.imageMode, &depth);
    if (type < 0)
        return kPluginBadImage;
    const int32_t h = Resolution(record.imageHRes);
    const int32_t v = Resolution(record.imageVRes);
    const int width = record.imageSize.h;
    const int height = record.imageSize.v;
    // Sizes and resolutions come from the module and are checked before anything is stored. A
    // resolution of at least 65536, one whole dot per inch, keeps the divisions below from
    // dividing by zero.
    if (width < 1 || height < 1 || h < 65536 || v < 65536 || !ImageSideFits(width, depth) ||
        !ImageSideFits(height, depth))
        return kPluginBadImage;
    const uint16_t xResolution = static_cast<uint16_t>(std::min(h >> 16, 65535));
    const uint16_t yResolution = static_cast<uint16_t>(std::min(v >> 16, 65535));
    image->type = type;
    image->depth = depth;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    // There are 1440 twips to the inch: 300 pixels at 72 dpi are 300 * 1440 / 72 = 6000. The
    // product is made in 64 bits.
    image->widthTwips = static_cast<int32_t>(int64_t{width} * 1440 / xResolution);
    image->heightTwips = static_cast<int32_t>(int64_t{height} * 1440 / yResolution);
    image->fileType = 0;
    image->formatOptions = 0;
    image->currentPlane = 1;
    image->changed = 1;
    // The record holds three separate tables, one per component; the palette wants them together,
    // entry by entry.
    if (type == kImageTypeIndexed) {
        image->palette.count = 256;
        image->palette.tag = NewPaletteTag();
        for (int i = 0; i < 256; ++i) {
            image->palette.entries[i][0] = record.redLUT[i];
            image->palette.entries[i][1] = record.greenLUT[i];
            image->palette.entries[i][2] = record.blueLUT[i];
        }
    }
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.type = type;
    plane.depth = depth;
    plane.width = image->width;
    plane.height = image->height;
    plane.xResolution = xResolution;
    plane.yResolution = yResolution;
    plane.widthTwips = image->widthTwips;
    plane.heightTwips = image->heightTwips;
    // Bits rounded up to whole bytes: 10 pixels take 2 bytes at depth 1 and 30 at depth 24.
    plane.rowBytes = static_cast<int32_t>((int64_t{depth} * width + 7) / 8);
    plane.selection = ShortRect{};
    // A negative status is handed on as it is, and 0 is reported as out of memory. The caller's
    // fail then releases the descriptor.
    const int16_t pixels = AllocateImagePixels(&plane, 0, image->serial);
    if (pixels <= 0)
        return pixels < 0 ? pixels : kPluginOutOfMemory;
    return 0;
}

} // namespace

// Stores the block the record describes in the new image; 0 when done, 1 when refused.
// RunAcquirePlugin calls it after a continue call that delivered data, and the module can call it
// itself as advanceState. Before the image is set up, or after it is finished, g_acquire is empty
// and the answer is 1.
int16_t StoreAcquiredData()
{
    PluginAcquireRecord* record = g_acquire.record;
    ImageDescriptorRecord* image = g_acquire.image;
    if (record == nullptr || image == nullptr || record->data == nullptr)
        return 1;
    const ImagePlaneDescriptor& plane = image->planes[0];
    const int planes = PlaneCountOf(plane);
    PluginRect rect = record->theRect;
    // The rectangle as asked is kept because the module laid out its rows for that one, not for
    // the clipped one.
    const PluginRect asked = rect;
    ClipToPlane(&rect, plane.width, plane.height);
    if (RectEmpty(rect))
        return 0;
    int16_t low = record->loPlane;
    int16_t high = record->hiPlane;
    // Planes out of range are refused, not clamped as for filters: clamping would put delivered
    // data into the wrong channel.
    if (low < 0 || high < 0 || low >= planes || high >= planes)
        return 1;
    // The planes may be given in either order, so 2 to 0 is three planes just as 0 to 2 is. A
    // record that declares a single plane always counts as one.
    const int count = (high == low || record->planes == 1) ? 1 : std::abs(high - low) + 1;
    if (count > planes)
        return 1;
    const int askedWidth = asked.right - asked.left;
    const int64_t rowSize = plane.depth == 1 ? (int64_t{count} * askedWidth + 7) / 8 : int64_t{count} * askedWidth;
    if (record->rowBytes < rowSize)
        return 1; // rows would be read past each other
    // planeMap tells where in a delivered pixel each channel lies. An entry of count or more would
    // read from the next pixel, or past the block at the end of the last row.
    for (int k = 0; k < count && count > 1; ++k) {
        if (record->planeMap[k] >= count)
            return 1;
    }
    const auto* source = static_cast<const uint8_t*>(record->data);
    // The clipped rectangle starts this far into the block.
    const int64_t skipRows = rect.top - asked.top;
    // If the module asks for rows from -10 on, clipping starts at 0 and the first 10 delivered
    // rows are skipped; columns work the same way.
    const int64_t skipColumns = rect.left - asked.left;
    const int width = rect.right - rect.left;
    if (plane.depth == 1) {
        // Bilevel rows are stored a byte at a time: whole bytes only.
        if ((rect.left % 8) != 0 || skipColumns != 0 || TmmSelectImage(plane.tmmImage) < 0)
            return 1;
        const int bytes = (width + 7) / 8;
        for (int r = rect.top; r < rect.bottom; ++r) {
            const uint8_t* row = source + (skipRows + r - rect.top) * record->rowBytes;
            if (TmmPutPlaneRect8(row, r, rect.left / 8, 1, bytes, 1) < 0)
                return 1;
        }
        return 0;
    }
    TmmRegionBuffer* region = g_acquire.region;
    // A single plane goes to the one named by loPlane. For several, the lower end is the first
    // channel, whichever order they were given in.
    const int first = count == 1 ? (planes == 1 ? 0 : low) : std::min(low, high);
    const uint8_t mask = ChannelMaskFor(count, first);
    const uint8_t allChannels = static_cast<uint8_t>((1u << planes) - 1);
    if ((mask & ~allChannels) != 0)
        return 1; // planes the image does not have
    // As for filters: a run of some of several channels goes into whole
    // pixels read first.
    const bool partial = count > 1 && mask != allChannels;
    const uint8_t regionMask = partial ? allChannels : mask;
    const int regionPixel = std::popcount(static_cast<unsigned>(regionMask));
    const int64_t regionRow = int64_t{width} * regionPixel;
    // As in TransferPluginRect, at least one row must fit, which keeps chunk from being 0.
    if (region == nullptr || regionRow > int64_t{region->size})
        return 1;
    const int chunk = static_cast<int>(region->size / static_cast<uint32_t>(regionRow));
    for (int top = rect.top; top < rect.bottom; top += chunk) {
        const int bottom = std::min<int>(rect.bottom, top + chunk);
        region->requestedPlanes = regionMask;
        SetTmmRegionRect(region, rect.left, top, rect.right, bottom);
        if (partial && ReadTmmRegion(region) < 0)
            return 1;
        for (int r = top; r < bottom; ++r) {
            const uint8_t* row = source + (skipRows + r - rect.top) * record->rowBytes + skipColumns * count;
            uint8_t* out = region->data + int64_t{r - top} * regionRow;
            // A lone plane has one byte per pixel on both sides, so rows are copied whole and
            // planeMap is not consulted.
            if (count == 1) {
                std::memcpy(out, row, static_cast<size_t>(width));
                continue;
            }
            for (int x = 0; x < width; ++x) {
                // Only a partial run has other channels ahead of its own in the region pixel. With
                // a map of 2, 1, 0, channel 0 is taken from byte 2 of each delivered pixel, which
                // turns blue-green-red into red-green-blue.
                uint8_t* pixel = out + int64_t{x} * regionPixel + (partial ? first : 0);
                for (int k = 0; k < count; ++k)
                    pixel[k] = row[int64_t{x} * count + record->planeMap[k]];
            }
        }
        region->requestedPlanes = regionMask;
        SetTmmRegionRect(region, rect.left, top, rect.right, bottom);
        if (WriteTmmRegion(region) < 0)
            return 1;
    }
    return 0;
}

// Runs prepare once, then start, continue calls and finish for each image, and finalize at the end
// if the module wants it. Each image is handed to the document layer before the next is begun, so
// a later failure does not take back earlier ones.
int RunAcquirePlugin(PluginModule* module)
{
    if (module == nullptr)
        return kPluginOutOfMemory;
    PluginAcquireRecord record{};
    int32_t windowWord = static_cast<int32_t>(reinterpret_cast<intptr_t>(GetEngineOwnerWindow()));
    // The budget is in KB and maxData is a signed 32-bit byte count, so 2097152 KB, one byte too
    // many, is offered as 2147483647.
    const int64_t offered = std::min<int64_t>(int64_t{GetPluginMemoryBudget()} * 1024, INT32_MAX);
    record.serialNumber = 0;
    record.abortProc = TestPluginAbort;
    record.progressProc = UpdatePluginProgress;
    record.maxData = static_cast<int32_t>(offered);
    record.hostSig = VL_PLUGIN_HOST_SIGNATURE;
    record.hostProc = PluginHostProcCall;
    record.hostModes = 15;
    record.canFinalize = 1;
    record.advanceState = StoreAcquiredData;
    record.platformData = &windowWord;
    record.bufferProcs = GetPluginBufferProcs();
    record.handleProcs = GetPluginHandleProcs();

    auto finalize = [&] {
        // wantFinalize is read when the run ends, so the module can set it in any call up to then.
        if (record.wantFinalize)
            CallPlugin(module, kPluginAcquireFinalize, &record);
    };
    int16_t result = CallPlugin(module, kPluginAcquirePrepare, &record);
    if (result != 0)
        return result;
    // The module may lower maxData to what it needs, but a figure above the offer ends the run.
    if (record.maxData > offered) {
        finalize();
        return kPluginOutOfMemory;
    }
    // One pass for each image. The fields below are set anew because the module may have changed
    // them for the image before; acquireAgain in particular must be asked for every time, or the
    // loop would not end.
    for (;;) {
        for (int i = 0; i < 16; ++i)
            record.planeMap[i] = static_cast<uint8_t>(i);
        record.canTranspose = 0;
        record.needTranspose = 0;
        record.vRefNum = 0;
        record.fileName[0] = '\0';
        record.diskSpace = -1;
        record.imageHRes = 0x480000;
        record.imageVRes = 0x480000;
        record.acquireAgain = 0;
        record.data = nullptr;
        result = CallPlugin(module, kPluginAcquireStart, &record);
        // A start that fails gets no finish call, only finalize; the paths after a successful
        // start send finish first.
        if (result != 0) {
            finalize();
            return result;
        }
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr) {
            CallPlugin(module, kPluginAcquireFinish, &record);
            finalize();
            return 0;
        }
        bool progress = false;
        // Defined inside the loop because it releases this pass's image. g_acquire is emptied
        // before the image is freed, so StoreAcquiredData cannot reach it afterwards.
        auto fail = [&](int status) {
            CallPlugin(module, kPluginAcquireFinish, &record);
            finalize();
            if (g_acquire.region != nullptr)
                CloseTmmRegionBuffer(g_acquire.region);
            g_acquire = AcquireRun{};
            ReleaseImage(image);
            if (progress)
                UpdateProgress(kProgressEnd, 0);
            return status;
        };
        int status = DescribeAcquiredImage(record, image);
        if (status != 0)
            return fail(status);
        const uint32_t regionBytes =
            std::max<uint32_t>(kPluginRegionBytes, static_cast<uint32_t>(image->width) * 4);
        g_acquire.region = OpenTmmRegionBuffer(image->planes[0].tmmImage, regionBytes, kRegionStoredLayout);
        if (g_acquire.region == nullptr)
            return fail(kPluginOutOfMemory);
        // Record and image are set once the pixels and the region exist; until then
        // StoreAcquiredData refuses.
        g_acquire.record = &record;
        g_acquire.image = image;
        UpdateProgress(kProgressBegin, 0);
        progress = true;
        for (;;) {
            // Null before each call lets the module end the image simply by leaving data alone;
            // otherwise the previous block would be stored again.
            record.data = nullptr;
            result = CallPlugin(module, kPluginAcquireContinue, &record);
            if (result != 0)
                return fail(result);
            if (record.data == nullptr)
                break;
            if (StoreAcquiredData() != 0)
                return fail(kPluginOutOfMemory);
        }
        CallPlugin(module, kPluginAcquireFinish, &record);
        // The region is closed and g_acquire emptied before the document layer gets the image, so
        // nothing of this run still refers to it.
        CloseTmmRegionBuffer(g_acquire.region);
        g_acquire = AcquireRun{};
        UpdateProgress(kProgressEnd, 0);
        ImagingAppServices* services = GetAppServices();
        // A refused image is freed and ends the run with 0, even if the module asked to go on.
        // Without app services there is nobody to take it, which counts as refused.
        const bool accepted = services != nullptr && services->OpenNewImageDocument(image, 0) != 0;
        if (!accepted) {
            finalize();
            ReleaseImage(image);
            return 0;
        }
        // An image the document layer did not adopt is not kept.
        if (image->documentData == nullptr && GetPendingNewImage() != image)
            ReleaseImage(image);
        // Finalize waits until the module has no further image; otherwise the loop goes back to
        // start without a new prepare.
        if (!record.acquireAgain) {
            finalize();
            return 0;
        }
    }
}
