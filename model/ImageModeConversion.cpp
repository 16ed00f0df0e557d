#include "model/ImageModeConversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/convert/PixelTransfer.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageDocumentCalls.h"
#include "model/ReductionPalette.h"
#include "model/UndoStore.h"
#include "model/WindowPixelLayout.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

ImageModeConverter g_converter = DefaultConvertImageMode;

constexpr unsigned kConversionProgressText = 5209;

// The methods handed to the pixel transfer: 1 brings colours to grey; 4, 8
// and 0x10 make black and white by a threshold, a 4 x 4 matrix or error
// diffusion; 0x2400, 0x2800 and 0x3000 reduce colours to the reduction
// palette by the nearest colour, an ordered dither or error diffusion.
constexpr uint32_t kMethodNone = 0;
constexpr uint32_t kMethodGrey = 0x1;
constexpr uint32_t kMethodThreshold = 0x4;
constexpr uint32_t kMethodMatrix = 0x8;
constexpr uint32_t kMethodGreyDiffusion = 0x10;
constexpr uint32_t kMethodPaletteNearest = 0x2400;
constexpr uint32_t kMethodPaletteOrdered = 0x2800;
constexpr uint32_t kMethodPaletteDiffusion = 0x3000;

constexpr ModeConversionTarget kTargets[] = {
    {kConvertToBilevelThreshold, kImageTypeBitmap, 1, 0x01, kMethodThreshold, false},
    {kConvertToBitmap, kImageTypeBitmap, 1, 0x01, kMethodGreyDiffusion, false},
    {kConvertToBilevelPattern, kImageTypeBitmap, 1, 0x01, kMethodMatrix, false},
    {kConvertToGrey, kImageTypeGrey, 8, 0x01, kMethodGrey, false},
    {kConvertToGreyLevels, kImageTypeGrey16, 8, 0x01, kMethodGrey, false},
    {kConvertToQuarterGrey, kImageTypeGrey, 8, 0x01, kMethodNone, true},
    {kConvertToRgb, kImageTypeRgb, 24, 0x07, kMethodNone, false},
    {kConvertToRgbAlias, kImageTypeRgb, 24, 0x07, kMethodNone, false},
    {kConvertToRgbLevels, kImageTypeRgbFive, 24, 0x07, kMethodNone, false},
    {kConvertToCmyk, kImageTypeFourChannel, 32, 0x0F, kMethodNone, false},
    {kConvertToIndexedNearest, kImageTypeIndexed, 8, 0x01, kMethodPaletteNearest, false},
    {kConvertToIndexedOrdered, kImageTypeIndexed, 8, 0x01, kMethodPaletteOrdered, false},
    {kConvertToIndexed, kImageTypeIndexed, 8, 0x01, kMethodPaletteDiffusion, false},
};

// The options start at 256 colours of the uniform palette, so that a
// conversion to indexed colour that nobody set options for still gets a
// whole palette.
int16_t g_indexedMethod = 1;
int16_t g_indexedPaletteSize = 256;

// The image whose planes are being converted: it lends its palette to an
// indexed source.
const ImageDescriptorRecord* g_convertingImage = nullptr;

// The plane the bands of the running conversion go to.
int16_t g_targetImage = 0;

int WriteBandToTarget(TmmRegionBuffer* buffer)
{
    const int16_t source = buffer->image;
    if (RebindTmmRegionBuffer(buffer, g_targetImage) < 0)
        return -1;
    const int16_t written = WriteTmmRegion(buffer);
    RebindTmmRegionBuffer(buffer, source);
    return written < 0 ? -1 : 1;
}

int16_t ConvertPixels(const ImagePlaneDescriptor* source, const ImagePlaneDescriptor* destination, uint32_t method,
                      bool withMask);

int16_t Refuse(int16_t status)
{
    if (status == kStatusAlreadyReported)
        return status;
    ReportErrorCode(status, 0);
    return kStatusAlreadyReported;
}

uint8_t ChannelMaskOf(int16_t depth) { return depth == 32 ? 0x0F : (depth == 24 ? 0x07 : 0x01); }

void PackPalette(const ImagePalette& palette, uint8_t out[1024])
{
    std::memset(out, 0, 1024);
    for (int i = 0; i < 256; ++i)
        std::memcpy(out + i * 4, palette.entries[i], 3);
}

// Bilevel to grey at a quarter of the size: every output pixel is the share
// of white among the 8 x 4 source pixels from 4c to 4c + 7 on its four
// rows (neighbouring windows overlap by 4 pixels), its mask set when any of
// them is selected. Pixels beyond the right edge count as clear, so the
// last column of a row reads nothing past it.
int16_t ConvertBilevelToQuarterGrey(const ImagePlaneDescriptor& source, const ImagePlaneDescriptor& destination)
{
    const int sourceWidth = source.width;
    const int outWidth = destination.width;
    const int outHeight = destination.height;
    if (sourceWidth <= 0 || outWidth <= 0 || outHeight <= 0)
        return kStatusOutOfMemory;
    const int blockRows = std::max(1, 12288 / (2 * sourceWidth));
    std::vector<uint8_t> rows, outRows;
    std::vector<uint16_t> counts;
    const int outBlock = std::max(1, 12288 / (2 * outWidth));
    try {
        rows.resize(static_cast<size_t>(blockRows) * sourceWidth * 2);
        counts.resize(static_cast<size_t>(outWidth) * 2);
        outRows.resize(static_cast<size_t>(outBlock) * outWidth * 2);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    const TransferProgress progress = GetTransferProgress();
    int outRow = 0, outFilled = 0;
    const auto flush = [&]() -> int16_t {
        if (outFilled == 0)
            return 0;
        if (TmmSelectImage(destination.tmmImage) < 0 ||
            TmmPutPixelRect(outRows.data(), outRow - outFilled, 0, outFilled, outWidth, 0x81) < 0)
            return kStatusOutOfMemory;
        outFilled = 0;
        return 0;
    };
    const int usedRows = outHeight * 4; // rows after the last multiple of 4 give nothing
    for (int top = 0; top < usedRows; top += blockRows) {
        const int count = std::min(blockRows, usedRows - top);
        if (TmmSelectImage(source.tmmImage) < 0 ||
            TmmGetPixelRect(rows.data(), top, 0, count, sourceWidth, 0x81) < 0)
            return kStatusOutOfMemory;
        for (int r = 0; r < count; ++r) {
            const int y = top + r;
            if (y % 4 == 0)
                std::fill(counts.begin(), counts.end(), 0);
            const uint8_t* row = rows.data() + static_cast<size_t>(r) * sourceWidth * 2;
            for (int c = 0; c < outWidth; ++c) {
                const int from = 4 * c, to = std::min(4 * c + 8, sourceWidth);
                uint16_t masks = 0, values = 0;
                for (int x = from; x < to; ++x) {
                    masks += row[x * 2] != 0 ? 1 : 0;
                    values += row[x * 2 + 1] != 0 ? 1 : 0;
                }
                counts[c * 2] += masks;
                counts[c * 2 + 1] += values;
            }
            if (y % 4 != 3)
                continue;
            uint8_t* out = outRows.data() + static_cast<size_t>(outFilled) * outWidth * 2;
            for (int c = 0; c < outWidth; ++c) {
                out[c * 2] = counts[c * 2] != 0 ? 255 : 0;
                out[c * 2 + 1] = static_cast<uint8_t>(counts[c * 2 + 1] * 255 / 32);
            }
            ++outFilled;
            ++outRow;
            if (outFilled == outBlock) {
                const int16_t status = flush();
                if (status != 0)
                    return status;
            }
            if (progress.update)
                progress.update(kProgressUpdate, static_cast<int>(int64_t{outRow} * 100 / outHeight));
        }
    }
    return flush();
}

// A conversion is one operation of the progress service: it begins with its
// status text and a stage of two parts (making the new version, converting
// the pixels) and ends on every path, so that its status text, wait cursor
// and progress window go when it does.
class ConversionProgress {
public:
    ConversionProgress()
    {
        SetProgressTextById(kConversionProgressText);
        depth_ = PushProgressStage(2);
        SetProgressStageDone(depth_, 0);
        UpdateProgress(kProgressBegin, 0);
    }
    // The depth goes back first: only an end at the outermost depth takes
    // the window and the wait cursor away.
    ~ConversionProgress()
    {
        SetProgressDepth(depth_);
        UpdateProgress(kProgressEnd, 0);
    }
    void SecondPart() { SetProgressStageDone(depth_, 1); }
    ConversionProgress(const ConversionProgress&) = delete;
    ConversionProgress& operator=(const ConversionProgress&) = delete;

private:
    int16_t depth_ = 0;
};

// The reduction palette a conversion prepared; freed on every way out.
class PreparedPalette {
public:
    ~PreparedPalette() { Free(); }
    void Mark() { held_ = true; }
    void Free()
    {
        if (held_)
            FreeReductionPalette();
        held_ = false;
    }

private:
    bool held_ = false;
};

// The palette a conversion to indexed colour makes: the options' size and
// method, except for the ordered dither, whose indexes address the 6 x 6 x 6
// cube of the uniform palette of 256 entries whatever the options say.
IndexedConversionOptions PaletteFor(int16_t command)
{
    if (command == kConvertToIndexedOrdered)
        return {256, 1};
    return {g_indexedPaletteSize, g_indexedMethod};
}

// The reduction palette for a conversion to indexed colour. The image counts
// as RGB, except a grey image diffused onto a palette chosen for it, which
// gets the 256 greys. 0 or the failure.
int16_t PrepareIndexedPalette(const ImageDescriptorRecord* image, int16_t command)
{
    const IndexedConversionOptions options = PaletteFor(command);
    if (image->type == kImageTypeGrey && command == kConvertToIndexed && options.method == 2) {
        const int16_t status = PrepareReductionPalette(image, options.paletteSize, 0);
        if (status != 0)
            return status;
        ImagePalette greys;
        greys.count = 256;
        for (int i = 0; i < 256; ++i)
            greys.entries[i][0] = greys.entries[i][1] = greys.entries[i][2] = static_cast<uint8_t>(i);
        return GetInverseMapForPalette(&greys) != nullptr ? 0 : kStatusOutOfMemory;
    }
    int bits = 3;
    while (bits < 8 && options.paletteSize > (1 << bits))
        ++bits;
    return BuildReductionPalette(&image->planes[0], bits, options.method == 1 ? 1 : 0);
}

// The bounds of the user's selection on the converted plane: the same
// bounds, or at a quarter of the size the output pixels the selected source
// pixels count in (a column counts the 8 source columns from 4 x its own,
// a row the 4 source rows from 4 x its own). A plane without sensible
// bounds is wholly selected.
ShortRect KeptSelection(const ImagePlaneDescriptor& source, const ImagePlaneDescriptor& destination)
{
    const ShortRect whole(0, 0, destination.width, destination.height);
    ShortRect kept = source.selection;
    if (kept.left < 0 || kept.top < 0 || kept.right > source.width || kept.bottom > source.height ||
        kept.left >= kept.right || kept.top >= kept.bottom)
        return whole;
    if (destination.width != source.width || destination.height != source.height) {
        kept = ShortRect(static_cast<int16_t>(std::max(0, (kept.left - 4) / 4)), static_cast<int16_t>(kept.top / 4),
                         static_cast<int16_t>(std::min<int>(destination.width, (kept.right - 1) / 4 + 1)),
                         static_cast<int16_t>(std::min<int>(destination.height, (kept.bottom - 1) / 4 + 1)));
        if (kept.left >= kept.right || kept.top >= kept.bottom)
            return whole;
    }
    return kept;
}

// Gives every window other than `window` that shows the image the same
// layout and a fresh drawing.
void UpdateOtherWindows(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    for (int n = 0; n < GetImageWindowLimit(); ++n) {
        ImageWindowRecord* other = GetImageWindowByIndex(n);
        if (other == nullptr || other == window || other->image != image)
            continue;
        uint16_t layout = static_cast<uint16_t>(window->viewMask & 0xFF);
        if (GetSelectionDisplayFlags() & 1)
            layout |= kViewMaskOverlay;
        other->viewMask = WithViewedPlanes(other->viewMask, layout);
        UpdateAllImageViews(other);
    }
}

int16_t Convert(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t command,
                ConversionProgress& progress)
{
    ImagePlaneDescriptor destination;
    uint32_t method = 0;
    if (!BuildModeConversionPlane(image->planes[0], command, &destination, &method))
        return 0;
    const bool indexed = destination.type == kImageTypeIndexed;
    // Nothing to do when the image already has the type, except an indexed
    // image without the uniform palette asked to take it.
    if (destination.type == image->planes[0].type &&
        !(indexed && image->palette.tag != 1 && g_indexedMethod == 1))
        return 0;
    if (destination.width <= 0 || destination.height <= 0)
        return Refuse(kStatusCannotActOnImage);
    const ImagePlaneDescriptor before = image->planes[0];
    if (before.tmmImage <= 0 || before.width <= 0 || before.height <= 0)
        return Refuse(kStatusCannotActOnImage);

    // A floating layer becomes part of the image before it changes mode.
    if (image->currentPlane >= 2) {
        MergeFloatImage(image);
        DiscardFloatImage(image);
        image->currentPlane = 1;
    }
    const ImagePlaneDescriptor old = image->planes[0];

    PreparedPalette palette;
    if (indexed) {
        const int16_t status = PrepareIndexedPalette(image, command);
        if (status != 0)
            return Refuse(status);
        palette.Mark();
        // Diffusion needs a full palette; a smaller one is looked up, so its
        // colours stay pure.
        if (command == kConvertToIndexed && GetReductionPaletteSize() < 256)
            method = kMethodPaletteNearest;
    }

    // The new plane: a newer undo version of the old one when the
    // conversion is the user's, else new pixels under a serial of their own
    // (the old plane still holds the image's reservation until it goes).
    const bool undoable = window != nullptr;
    uint16_t serial = image->serial;
    destination.tmmImage = 0;
    if (undoable) {
        if (SaveUndoForNewSize(image, &destination) != 0)
            return kStatusAlreadyReported; // reported by the undo store
    } else {
        serial = NextImageSerial();
        if (AllocateImagePixels(&destination, 0, serial) <= 0) {
            FreeImagePixels(&destination, 0, serial);
            return kStatusAlreadyReported; // the allocation reported itself
        }
    }
    destination.rowBytes = (int32_t{destination.depth} * destination.width + 7) / 8;

    progress.SecondPart();
    g_convertingImage = image;
    const int16_t status = ConvertPixels(&old, &destination, method, undoable);
    g_convertingImage = nullptr;
    if (status < 0) {
        if (undoable) {
            // Back to the picture as it was; the half-made plane is no redo
            // step (redo would bring back a blank picture of the new mode).
            image->planes[0] = destination;
            RollBackToSavedVersion(image);
        } else {
            FreeImagePixels(&destination, 0, serial);
        }
        return Refuse(status);
    }

    destination.selection = undoable ? KeptSelection(old, destination)
                                     : ShortRect(0, 0, destination.width, destination.height);
    image->type = destination.type;
    image->depth = destination.depth;
    image->xResolution = destination.xResolution;
    image->yResolution = destination.yResolution;
    image->width = destination.width;
    image->height = destination.height;
    if (destination.xResolution != 0)
        image->widthTwips = int32_t{destination.width} * 1440 / destination.xResolution;
    if (destination.yResolution != 0)
        image->heightTwips = int32_t{destination.height} * 1440 / destination.yResolution;
    image->planes[0] = destination;
    if (indexed) {
        StoreReductionPaletteInImage(image);
        for (int i = image->palette.count; i < 256; ++i)
            std::memset(image->palette.entries[i], 0, 3);
        const IndexedConversionOptions options = PaletteFor(command);
        image->palette.tag = options.method == 1 && options.paletteSize == 256 ? 1 : NewPaletteTag();
        image->paletteMethod = options.method;
    }
    palette.Free();
    if (!undoable) {
        ImagePlaneDescriptor gone = old;
        FreeImagePixels(&gone, 0, image->serial);
        image->serial = serial;
    }
    return 0;
}

} // namespace

const ModeConversionTarget* FindModeConversionTarget(int16_t command)
{
    for (const ModeConversionTarget& target : kTargets)
        if (target.command == command)
            return &target;
    return nullptr;
}

int BuildModeConversionPlane(const ImagePlaneDescriptor& base, int16_t command, ImagePlaneDescriptor* destination,
                             uint32_t* method)
{
    const ModeConversionTarget* target = FindModeConversionTarget(command);
    if (target == nullptr || destination == nullptr)
        return 0;
    ImagePlaneDescriptor plane = base;
    plane.type = target->type;
    plane.depth = target->depth;
    plane.planeMask = static_cast<uint8_t>((base.planeMask & 0xF0) | target->planeBits);
    if (target->quarterSize) {
        plane.width = static_cast<int16_t>(base.width / 4);
        plane.height = static_cast<int16_t>(base.height / 4);
        plane.xResolution = static_cast<uint16_t>(base.xResolution >> 2);
        plane.yResolution = static_cast<uint16_t>(base.yResolution >> 2);
    }
    plane.rowBytes = (int32_t{plane.depth} * plane.width + 7) / 8;
    plane.tmmImage = 0;
    *destination = plane;
    if (method != nullptr)
        *method = target->method;
    return 1;
}

int16_t ConvertPlanePixels(const ImagePlaneDescriptor* source, const ImagePlaneDescriptor* destination,
                           uint32_t method)
{
    return ConvertPixels(source, destination, method, false);
}

namespace {

int16_t ConvertPixels(const ImagePlaneDescriptor* source, const ImagePlaneDescriptor* destination, uint32_t method,
                      bool withMask)
{
    if (source == nullptr || destination == nullptr || source->tmmImage <= 0 || destination->tmmImage <= 0)
        return kStatusOutOfMemory;
    if (source->depth == 1 && destination->depth == 8 && method == 0 &&
        (destination->width < source->width || destination->height < source->height))
        return ConvertBilevelToQuarterGrey(*source, *destination);

    uint8_t sourcePalette[1024];
    const uint8_t* lent = nullptr;
    if (g_convertingImage != nullptr && source->type == kImageTypeIndexed) {
        PackPalette(g_convertingImage->palette, sourcePalette);
        lent = sourcePalette;
    }
    const ShortRect whole(0, 0, source->width, source->height);
    const int16_t previous = g_targetImage;
    g_targetImage = destination->tmmImage;
    const uint8_t channels = static_cast<uint8_t>(ChannelMaskOf(destination->depth) | (withMask ? 0x80 : 0));
    const int16_t status = TransferPixels(source, &whole, destination, method, channels, 0, WriteBandToTarget,
                                          const_cast<uint8_t*>(GetReductionInverseMap()), lent, GetReductionPalette());
    g_targetImage = previous;
    return status < 0 ? status : 0;
}

} // namespace

void SetIndexedConversionOptions(int16_t paletteSize, int16_t method)
{
    g_indexedPaletteSize = paletteSize;
    g_indexedMethod = method;
}

IndexedConversionOptions GetIndexedConversionOptions() { return {g_indexedPaletteSize, g_indexedMethod}; }

int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    if (image == nullptr)
        return Refuse(kStatusCannotActOnImage);
    // Only a window that shows the image makes the conversion one of the
    // picture the user sees.
    const bool shown = window != nullptr && window->image == image;
    const int16_t before = image->planes[0].tmmImage;
    int16_t status = 0;
    {
        ConversionProgress progress;
        status = Convert(window, image, code, progress);
    }
    if (status < 0)
        return status;
    if (!shown || image->planes[0].tmmImage == before)
        return 0;
    UpdateWindowPixelLayout(window);
    const int32_t numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int32_t denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    window->zoomedWidth = int32_t{image->width} * numerator / denominator;
    window->zoomedHeight = int32_t{image->height} * numerator / denominator;
    UpdateAllImageViews(window);
    UpdateOtherWindows(window, image);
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
