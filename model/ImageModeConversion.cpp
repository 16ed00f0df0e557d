#include "model/ImageModeConversion.h"

#include <cstring>

#include "imaging/convert/PixelTransfer.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/ReductionPalette.h"
#include "model/UndoStore.h"
#include "services/EngineServices.h"
#include "model/WindowPixelLayout.h"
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

constexpr uint32_t kGreyMethod = 1;
constexpr unsigned kConversionProgressText = 5209;

// Only palettes of 256 entries are made, so the size is not kept.
int16_t g_indexedMethod = 1;
int16_t g_indexedPaletteSize = 256;

struct PlaneKind {
    int16_t depth;
    int16_t type;
};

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
        // Method 1 is the web palette whatever the pixels; method 2 one
        // chosen for them.
        const uint32_t paletteFlags = g_indexedMethod == 1 ? 0x2000u : 0u;
        if (ChooseReductionPalette(&old, paletteFlags) != 0)
            return Refuse(kStatusOutOfMemory);
        palette = GetReductionPalette();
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
    g_targetImage = plane.tmmImage;
    const int16_t status =
        TransferPixels(&old, &whole, &plane, flags, ChannelMaskOf(kind.depth), 0,
                       WriteBandToTarget, nullptr, sourcePalette, palette);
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

int16_t ConvertPixels(ImageDescriptorRecord* image, int16_t code)
{
    switch (code) {
    case kConvertToRgb: return ConvertToRgb(image);
    // Method 1: the transfer converts colour to grey (with 0 a single
    // channel would move as it is stored, and RGB would give its red).
    case kConvertToGrey: return ConvertWithUndo(image, {8, kImageTypeGrey}, kGreyMethod);
    case kConvertToGreyLevels: return ConvertWithUndo(image, {8, 8}, kGreyMethod);
    case kConvertToBitmap: return ConvertWithUndo(image, {1, kImageTypeBitmap}, 0);
    case kConvertToIndexed: return ConvertWithUndo(image, {8, kImageTypeIndexed}, 0x400);
    case kConvertToRgbLevels: return ConvertWithUndo(image, {24, 9}, 0);
    case kConvertToCmyk:
        // Through the print separation (the engine's RGB to CMYK).
        return image->type == kImageTypeFourChannel ? 0 : ConvertWithUndo(image, {32, kImageTypeFourChannel}, 0);
    default: return Refuse(kStatusNotSupported);
    }
}

} // namespace

int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    if (image == nullptr)
        return Refuse(kStatusCannotActOnImage);
    if (image->currentPlane > 1)
        return Refuse(kStatusCannotActOnImage);
    const int16_t depth = image->depth;
    const int16_t type = image->type;
    int16_t status = 0;
    {
        const ConversionProgress progress;
        status = ConvertPixels(image, code);
    }
    if (status != 0 || window == nullptr || (image->depth == depth && image->type == type))
        return status;
    // The window shows the image in its new layout (an RGB image read as one
    // grey channel shows black), and the image holds a change its file does
    // not.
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
