#include "model/ImageModeConversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/convert/PixelTransfer.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ReductionPalette.h"
#include "model/UndoStore.h"
#include "model/WindowPixelLayout.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

ImageModeConverter g_converter = DefaultConvertImageMode;

// The plane the bands of the running conversion go to.
int16_t g_targetImage = 0;

int WriteBandToTarget(TmmRegionBuffer* buffer)
{
    const int16_t source = buffer->image;
    if (RebindTmmRegionBuffer(buffer, g_targetImage) < 0)
        return -1;
    const int16_t written = WriteTmmRegion(buffer);
    RebindTmmRegionBuffer(buffer, source);
    return written < 0 ? written : 1;
}

int16_t Refuse(int16_t status)
{
    ReportErrorCode(status, 0);
    return kStatusAlreadyReported;
}

int16_t ConvertToRgb(ImageDescriptorRecord* image)
{
    if (image->depth == 24)
        return 0;
    const ImagePlaneDescriptor old = image->planes[0];
    if (old.tmmImage <= 0 || old.width <= 0 || old.height <= 0)
        return Refuse(kStatusCannotActOnImage);

    ImagePlaneDescriptor plane = old;
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.rowBytes = 3 * plane.width;
    plane.tmmImage = 0;
    // The new plane is reserved under a serial of its own while the old one
    // still holds the image's reservation; the image takes it afterwards.
    const uint16_t serial = NextImageSerial();
    if (AllocateImagePixels(&plane, 0, serial) <= 0) {
        FreeImagePixels(&plane, 0, serial);
        return kStatusAlreadyReported; // the allocation reported itself
    }
    uint8_t palette[1024] = {};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            palette[i * 4 + k] = image->palette.entries[i][k];
    const ShortRect whole(0, 0, old.width, old.height);
    g_targetImage = plane.tmmImage;
    const int16_t status =
        TransferPixels(&old, &whole, &plane, 0, 0x07, 0, WriteBandToTarget, nullptr, palette, nullptr);
    g_targetImage = 0;
    if (status < 0) {
        FreeImagePixels(&plane, 0, serial);
        return status == kStatusAlreadyReported ? status : Refuse(status);
    }
    plane.selection = old.selection;
    ImagePlaneDescriptor gone = old;
    FreeImagePixels(&gone, 0, image->serial);
    image->planes[0] = plane;
    image->serial = serial;
    image->depth = 24;
    image->type = kImageTypeRgb;
    return 0;
}

constexpr unsigned kConversionProgressText = 5209;

int16_t g_indexedMethod = 1;
int16_t g_indexedPaletteSize = 256;

struct PlaneKind {
    int16_t depth;
    int16_t type;
};

// The pixel-transfer methods of the conversions: 1 brings colours to grey,
// 0x10 diffuses grey to black and white, 0x2400 looks every colour up in
// the reduction palette and 0x3000 diffuses the error against it.
constexpr uint32_t kMethodGrey = 0x1;
constexpr uint32_t kMethodBitmapDiffusion = 0x10;
constexpr uint32_t kMethodPaletteLookUp = 0x2400;
constexpr uint32_t kMethodPaletteDiffusion = 0x3000;

// The reduction palette for a conversion to indexed colours: the uniform
// 226 colours for method 1, else the median cut of the plane's colours. 0,
// or the failing status.
int16_t PrepareIndexedPalette(const ImagePlaneDescriptor& plane)
{
    if (g_indexedMethod == 1)
        return ChooseReductionPalette(nullptr, 0x2000);
    int bits = 3;
    while (bits < 8 && g_indexedPaletteSize > (1 << bits))
        ++bits;
    return BuildReductionPalette(&plane, bits);
}

uint8_t ChannelMaskOf(int16_t depth) { return depth == 32 ? 0x0F : (depth == 24 ? 0x07 : 0x01); }

// Converts the base plane into a new plane of the depth and type, taken as
// an undo version of the old one so that undo brings the old plane back.
int16_t ConvertWithUndo(ImageDescriptorRecord* image, PlaneKind kind, uint32_t flags)
{
    const ImagePlaneDescriptor old = image->planes[0];
    if (old.tmmImage <= 0 || old.width <= 0 || old.height <= 0)
        return Refuse(kStatusCannotActOnImage);
    uint8_t sourcePalette[1024] = {};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            sourcePalette[i * 4 + k] = image->palette.entries[i][k];

    const bool indexed = kind.type == kImageTypeIndexed;
    const uint8_t* palette = nullptr;
    if (indexed) {
        if (PrepareIndexedPalette(old) != 0) {
            FreeReductionPalette();
            return Refuse(kStatusOutOfMemory);
        }
        palette = GetReductionPalette();
        // Pure colours of the palette stay pure: a palette of fewer than
        // 256 colours is looked up, only a full one is diffused.
        flags = GetReductionPaletteSize() < 256 ? kMethodPaletteLookUp : kMethodPaletteDiffusion;
    }
    ImagePlaneDescriptor plane = old;
    plane.depth = kind.depth;
    plane.type = kind.type;
    plane.tmmImage = 0;
    if (SaveUndoForNewSize(image, &plane) != 0) {
        if (indexed)
            FreeReductionPalette();
        return kStatusAlreadyReported; // reported by the undo store
    }
    const ShortRect whole(0, 0, old.width, old.height);
    int16_t status = 0;
    g_targetImage = plane.tmmImage;
    status = TransferPixels(&old, &whole, &plane, flags, ChannelMaskOf(kind.depth), 0, WriteBandToTarget,
                            const_cast<uint8_t*>(indexed ? GetReductionInverseMap() : nullptr), sourcePalette,
                            palette);
    g_targetImage = 0;
    if (status < 0) {
        ShortRect area;
        image->planes[0] = plane;
        SwitchUndoVersion(image, &area, kUndoToOlder);
        if (indexed)
            FreeReductionPalette();
        return status == kStatusAlreadyReported ? status : Refuse(status);
    }
    plane.selection = old.selection;
    plane.rowBytes = (static_cast<int32_t>(plane.depth) * plane.width + 7) / 8;
    image->planes[0] = plane;
    image->depth = kind.depth;
    image->type = kind.type;
    if (indexed) {
        const uint16_t count = GetReductionPaletteSize();
        image->palette.count = count;
        std::memset(image->palette.entries, 0, sizeof image->palette.entries);
        for (int i = 0; i < count && i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                image->palette.entries[i][k] = palette[i * 4 + k];
        image->palette.tag = IsWebPalette(&image->palette) ? 1 : NewPaletteTag();
        image->paletteMethod = g_indexedMethod;
        FreeReductionPalette();
    }
    return 0;
}

// What a conversion to indexed colours finds already done: an indexed image
// keeps its palette, unless the web palette is asked for and it has
// another.
bool IndexedAlready(const ImageDescriptorRecord* image)
{
    if (image->type != kImageTypeIndexed || image->depth != 8)
        return false;
    return g_indexedMethod != 1 || image->palette.tag == 1;
}

int16_t Convert(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    switch (code) {
    case kConvertToRgb:
        // From a window the conversion is a step the user can undo; the
        // conversions of files read and pictures handed over are not.
        if (window != nullptr && image->depth != 24)
            return ConvertWithUndo(image, {24, kImageTypeRgb}, 0);
        return ConvertToRgb(image);
    case kConvertToGrey: return ConvertWithUndo(image, {8, kImageTypeGrey}, kMethodGrey);
    case kConvertToGreyLevels: return ConvertWithUndo(image, {8, 8}, kMethodGrey);
    case kConvertToBitmap: return ConvertWithUndo(image, {1, kImageTypeBitmap}, kMethodBitmapDiffusion);
    case kConvertToIndexed:
        if (IndexedAlready(image))
            return 1;
        return ConvertWithUndo(image, {8, kImageTypeIndexed}, kMethodPaletteLookUp);
    case kConvertToRgbLevels: return ConvertWithUndo(image, {24, 9}, 0);
    case kConvertToCmyk:
        // Through the print separation (the engine's RGB to CMYK).
        return image->type == kImageTypeFourChannel ? 0 : ConvertWithUndo(image, {32, kImageTypeFourChannel}, 0);
    default: return Refuse(kStatusNotSupported);
    }
}

} // namespace

void SetIndexedConversionOptions(int16_t paletteSize, int16_t method)
{
    g_indexedPaletteSize = paletteSize;
    g_indexedMethod = method;
}

IndexedConversionOptions GetIndexedConversionOptions() { return {g_indexedPaletteSize, g_indexedMethod}; }

namespace {

// A conversion is one operation of the progress service: it begins with a
// fresh start time and ends on every path, so that its status text, wait
// cursor and (after three seconds) progress window go when it does.
class ConversionProgress {
public:
    ConversionProgress()
    {
        SetProgressTextById(kConversionProgressText);
        UpdateProgress(kProgressBegin, 0);
    }
    ~ConversionProgress() { UpdateProgress(kProgressEnd, 0); }
    ConversionProgress(const ConversionProgress&) = delete;
    ConversionProgress& operator=(const ConversionProgress&) = delete;
};

} // namespace

int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    if (image == nullptr)
        return Refuse(kStatusCannotActOnImage);
    if (image->currentPlane > 1)
        return Refuse(kStatusCannotActOnImage);
    // Only a window that shows the image makes the conversion one of the
    // picture the user sees (a save of other pictures runs beside one).
    if (window != nullptr && window->image != image)
        window = nullptr;
    const int16_t before = image->planes[0].tmmImage;
    int16_t status = 0;
    {
        const ConversionProgress progress;
        status = Convert(window, image, code);
    }
    if (status < 0)
        return status;
    if (window == nullptr || image->planes[0].tmmImage == before)
        return 0;
    // A conversion from a window is a change of the picture the user sees:
    // the window shows the image in its new layout (an RGB image read as one
    // grey channel shows black), follows the new size, and the document is
    // marked changed.
    UpdateWindowPixelLayout(window);
    const int32_t numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int32_t denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    window->zoomedWidth = int32_t{image->width} * numerator / denominator;
    window->zoomedHeight = int32_t{image->height} * numerator / denominator;
    image->changed = 1;
    return 0;
}

int16_t ConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    return g_converter(window, image, code);
}

void SetImageModeConverter(ImageModeConverter converter)
{
    g_converter = converter ? converter : DefaultConvertImageMode;
}
