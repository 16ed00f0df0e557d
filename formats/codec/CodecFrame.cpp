#include "formats/codec/CodecFrame.h"
#include "formats/save/SaveAsDialog.h"

#include <cstring>
#include <memory>
#include <new>

#include "formats/ImageEntry.h"
#include "formats/QuickThumbnail.h"
#include "formats/codec/BmpCodec.h"
#include "formats/codec/DeviceOutputWriters.h"
#include "formats/codec/EpsCodec.h"
#include "formats/codec/FlashPixCodec.h"
#include "formats/codec/GifCodec.h"
#include "formats/codec/JpegCodec.h"
#include "formats/codec/PcxCodec.h"
#include "formats/codec/PhotoCdCodec.h"
#include "formats/codec/PictCodec.h"
#include "formats/codec/PsdCodec.h"
#include "formats/codec/TiffReader.h"
#include "formats/codec/TiffWriter.h"
#include "formats/streams/MemoryStream.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmMemory.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImagingAppServices.h"
#include "model/ReductionPalette.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// ---- The slots ---------------------------------------------------------------

// What a code has in one direction: nothing (-7001), the stubs of the
// formats recognised only by name (-6015), or a codec's slot.
enum class SlotKind { None, Unsupported, Codec };

int16_t Unsupported(ImageCodecContext*) { return kStatusNotSupported; }
constexpr CodecCallbackSet kUnsupportedSet{Unsupported, Unsupported, Unsupported, Unsupported, Unsupported};

// Codes 14 and 19 have a reader that reads nothing.
int16_t FailsAtOnce(ImageCodecContext*) { return -1; }
int16_t Succeeds(ImageCodecContext*) { return 0; }
constexpr CodecCallbackSet kEmptyReaderSet{FailsAtOnce, FailsAtOnce, FailsAtOnce, Succeeds, Succeeds};

constexpr int kSlotCount = 29; // codes 0 to 28; 203 is handled apart

SlotKind ReaderKind(int16_t code)
{
    switch (code) {
    case kFileTypeTiff:
    case kFileTypePcx:
    case kFileTypeEps:
    case kFileTypePict:
    case kFileTypeGif:
    case kFileTypeBmp:
    case kFileTypeDcs:
    case kFileTypeJpeg:
    case kFileTypeTiffThumbnail:
    case kFileTypePhotoCd:
    case kFileTypePsd:
    case kFileTypeFlashPix:
        return SlotKind::Codec;
    case kFileTypeImg:
    case kFileTypePnt:
    case kFileTypeXwd:
    case kFileTypeCt:
    case kFileTypeTga:
    case kFileTypePlugin:
        return SlotKind::Unsupported;
    default:
        return SlotKind::None;
    }
}

SlotKind WriterKind(int16_t code)
{
    switch (code) {
    case kFileTypeTiff:
    case kFileTypePcx:
    case kFileTypeEps:
    case kFileTypePict:
    case kFileTypeGif:
    case kFileTypeBmp:
    case kFileTypeJpeg:
    case kFileTypePictSecondWriter:
    case kFileTypePsd:
    case kFileTypeFlashPix:
        return SlotKind::Codec;
    case kFileTypeImg:
    case kFileTypePnt:
    case kFileTypeXwd:
    case kFileTypeCt:
    case kFileTypeTga:
    case kFileTypeNoCodec27:
        return SlotKind::Unsupported;
    default:
        return SlotKind::None;
    }
}

const CodecCallbackSet* g_readers[kSlotCount] = {};
const CodecCallbackSet* g_writers[kSlotCount] = {};

bool InSlots(int16_t code) { return code >= 0 && code < kSlotCount; }

// The set the reader dispatch installs for a code, or null for none.
const CodecCallbackSet* ReaderFor(int16_t code)
{
    if (code == 14 || code == kFileTypePictAlias19)
        return &kEmptyReaderSet;
    switch (ReaderKind(code)) {
    case SlotKind::Codec:
        return g_readers[code] != nullptr ? g_readers[code] : &kUnsupportedSet;
    case SlotKind::Unsupported:
        return &kUnsupportedSet;
    default:
        return nullptr;
    }
}

const CodecCallbackSet* WriterSlot(int16_t code)
{
    switch (WriterKind(code)) {
    case SlotKind::Codec:
        return g_writers[code] != nullptr ? g_writers[code] : &kUnsupportedSet;
    case SlotKind::Unsupported:
        return &kUnsupportedSet;
    default:
        return nullptr;
    }
}

// ---- The current sets ------------------------------------------------------

// Open, begin page, end page and close are shared by the two dispatchers;
// reading and writing have a rows callback each. They hold until the next
// dispatch.
CodecCallback g_open = nullptr;
CodecCallback g_beginPage = nullptr;
CodecCallback g_endPage = nullptr;
CodecCallback g_close = nullptr;
CodecCallback g_readRows = nullptr;
CodecCallback g_writeRows = nullptr;

// A callback a set leaves out has nothing to do.
int16_t Run(CodecCallback callback, ImageCodecContext* c) { return callback != nullptr ? callback(c) : 0; }

void InstallShared(const CodecCallbackSet& set)
{
    g_open = set.open;
    g_beginPage = set.beginPage;
    g_endPage = set.endPage;
    g_close = set.close;
}

// The one reader context, from the open to the end of the read.
std::unique_ptr<ImageCodecContext> g_readContext;
// The reader's close, kept apart: a save between the open and the read
// installs its own shared callbacks.
CodecCallbackSet g_readSet;
// The context of the save in progress, for WriteBandToCodec.
ImageCodecContext* g_saveContext = nullptr;

char g_documentTitle[260] = {};

// ---- Progress ---------------------------------------------------------------

int PumpProgressService() { return PumpProgressMessages(); }
void UpdateProgressService(int percent) { UpdateProgress(kProgressUpdate, static_cast<int16_t>(percent)); }

CodecFrameProgress g_progress{PumpProgressService, UpdateProgressService};
CodecSaveBandPoll g_saveBandPoll = nullptr;
OutputSharpener g_sharpener = nullptr;

// ---- Colour transforms -------------------------------------------------------

int32_t g_colorTransformOn = 0;
int32_t g_colorTransformAvailable = 0;

// ---- Reading ---------------------------------------------------------------

ImagePlaneDescriptor* ImagePlaneOf(ImageDescriptorRecord* image)
{
    return image->type == kImageTypeRgbPlane2 ? &image->planes[1] : &image->planes[0];
}

// Depth 1 gives bitmaps, 8 keeps indexed and the second grey kind, 32 gives
// four channels, other depths keep the second RGB kind.
int16_t TypeForDepth(int16_t depth, int16_t type)
{
    if (depth == 1)
        return kImageTypeBitmap;
    if (depth == 8)
        return type == kImageTypeIndexed || type == 8 ? type : static_cast<int16_t>(kImageTypeGrey);
    if (depth == 32)
        return kImageTypeFourChannel;
    return type == 9 ? type : static_cast<int16_t>(kImageTypeRgb);
}

void FreeReadContext()
{
    g_readContext.reset();
    g_readSet = CodecCallbackSet{};
}

// A grey image whose palette maps some index to another grey level has its
// pixels replaced by their palette greys as they are read.
bool NeedsGreyRemap(const ImageDescriptorRecord* image)
{
    if (image->type != kImageTypeGrey)
        return false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = image->palette.entries[i];
        if (e[0] == e[1] && e[1] == e[2] && e[0] != i && e[0] != 0)
            return true;
    }
    return false;
}

void RemapGreyBand(const ImageDescriptorRecord* image, uint8_t* pixels, size_t count, bool withMask)
{
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = image->palette.entries[i][0];
    const size_t step = withMask ? 2 : 1;
    for (size_t i = withMask ? 1 : 0; i < count * step; i += step)
        pixels[i] = map[pixels[i]];
}

// The plane of a 1-bit page's bits: the plane its layout names, else the
// selection mask.
// The planes a page moves: its layout, except that on the pages after the
// first 16, 32 and 64 name a colour channel (the only one of a one-channel
// image).
int16_t PlanesOfPage(const ImageCodecContext& c, int page, const ImagePlaneDescriptor& plane)
{
    const int16_t layout = c.pageLayouts[page];
    if (page == 0)
        return layout;
    int channel = 0;
    switch (layout) {
    case kPageLayoutChannel1: channel = 0; break;
    case kPageLayoutChannel2: channel = 1; break;
    case kPageLayoutChannel3: channel = 2; break;
    default: return layout;
    }
    return static_cast<int16_t>(1 << (plane.depth >= 24 ? channel : 0));
}

int TargetPlaneOf(int16_t layout)
{
    if (layout & 1)
        return 0;
    if (layout & 2)
        return 1;
    if (layout & 4)
        return 2;
    if (layout & 8)
        return 3;
    return GetMaskPlaneIndex();
}

// Where the band buffer's rows go while a page is read: the frame's own
// band loop and a reader that places rows itself (StoreCodecRows) store
// them the same way.
struct PageStore {
    ImageDescriptorRecord* image = nullptr;
    const ImagePlaneDescriptor* plane = nullptr;
    TmmRegionBuffer* buffer = nullptr;
    int32_t rowBytes = 0;
    int16_t columns = 0;
    int16_t height = 0;
    int16_t bandHeight = 0; // the rows the band buffer holds
    int16_t layout = 0;
    int targetPlane = 0;
    bool bilevel = false;
    bool remap = false;
};

// The page being read, while ReadPage runs; null otherwise.
const PageStore* g_pageStore = nullptr;

// Stores `rows` rows of the band buffer at page row `top`: 0, -7003 or
// -7001 (when the tiled memory reports it is out of memory).
int16_t StoreBandRows(const PageStore& store, int16_t top, int16_t rows)
{
    TmmRegionBuffer* buffer = store.buffer;
    if (store.bilevel) {
        int16_t stored = TmmSelectImage(static_cast<int16_t>(store.plane->tmmImage + store.targetPlane));
        if (stored >= 0)
            stored = TmmPutPlaneRect8(buffer->data, top, 0, rows, store.rowBytes, 1);
        return stored < 0 ? kStatusWriteFailed : 0;
    }
    if (store.remap)
        RemapGreyBand(store.image, buffer->data, static_cast<size_t>(rows) * store.columns,
                      (store.layout & kPageLayoutMask) != 0);
    buffer->left = 0;
    buffer->right = store.columns;
    buffer->top = top;
    buffer->bottom = static_cast<int16_t>(top + rows);
    buffer->rows = rows;
    buffer->columns = store.columns;
    buffer->requestedPlanes = static_cast<uint8_t>(store.layout & 0xFF);
    const int16_t written = WriteTmmRegion(buffer);
    if (written < 0)
        return written == -2 ? kStatusOutOfMemory : kStatusWriteFailed;
    return 0;
}

// Reads one page; 0 or the first failure. The region buffer is closed by
// its guard however the page ends.
int16_t ReadPage(ImageDescriptorRecord* image, ImageCodecContext& c, const ImagePlaneDescriptor& plane,
                 int16_t code, bool* maskPage)
{
    const ImagePlaneDescriptor& page = c.pages[c.currentPage];
    const int16_t layout = PlanesOfPage(c, c.currentPage, plane);
    const bool wholePageAtOnce = code == 14 || code == kFileTypePictAlias19;
    int32_t rowBytes = page.rowBytes;
    int16_t bandHeight = CodecBandHeight(rowBytes, DefaultRegionBufferSize());
    if (code == 14) {
        rowBytes = 768;
        bandHeight = page.height < 32 ? page.height : 32;
    }
    if (rowBytes <= 0 || page.height < 0 || bandHeight < 1)
        return kStatusOutOfMemory;

    c.bandRows = bandHeight;
    int16_t status = Run(g_beginPage, &c);
    if (status < 0)
        return status;

    const bool bilevel = page.depth == 1;
    uint64_t bytes = static_cast<uint64_t>(bandHeight) * static_cast<uint64_t>(rowBytes);
    if (!bilevel && page.depth == 24 && (layout & kPageLayoutMask))
        bytes = bytes * 4 / 3;
    const bool remap = !bilevel && NeedsGreyRemap(image);
    ScopedTmmRegionBuffer buffer(plane.tmmImage, bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes),
                                 kRegionStoredLayout);
    if (!buffer || bytes > UINT32_MAX) {
        c.bandRows = 0;
        Run(g_endPage, &c);
        return kStatusOutOfMemory;
    }
    // The band buffer is fresh memory about to be written whole.
    TmmPrefaultBytes(buffer->data, static_cast<size_t>(bytes));
    // The page is written whole: its memory is made ready while the reader works.
    TmmExpectWholeImageWrite(static_cast<int16_t>(plane.tmmImage + TargetPlaneOf(layout)));
    PageStore store;
    store.image = image;
    store.plane = &plane;
    store.buffer = buffer.get();
    store.rowBytes = rowBytes;
    store.columns = code == 14 ? 256 : page.width;
    store.height = page.height;
    store.bandHeight = bandHeight;
    store.layout = layout;
    store.targetPlane = TargetPlaneOf(layout);
    store.bilevel = bilevel;
    store.remap = remap;
    g_pageStore = &store;

    int16_t bandStart = 0;
    while (status >= 0 && (wholePageAtOnce ? bandStart == 0 : bandStart < page.height)) {
        const int16_t rows =
            wholePageAtOnce ? page.height : static_cast<int16_t>(page.height - bandStart < bandHeight ? page.height - bandStart : bandHeight);
        if (!wholePageAtOnce && g_progress.pump != nullptr && g_progress.pump() != 0) {
            status = kStatusAlreadyReported;
            break;
        }
        c.rows = buffer->data;
        c.region = buffer.get();
        c.bandStart = bandStart;
        c.bandRows = rows;
        const int16_t answer = Run(g_readRows, &c);
        if (answer == kCodecRowsDone)
            break; // the reader stored the rest of the page itself
        if (answer == kStatusAlreadyReported) {
            status = kStatusAlreadyReported;
            break;
        }
        if (answer < 0) {
            // Shown here once; the callers pass the status on silently.
            ReportErrorCode(kStatusNotSupported, kStatusNotSupported);
            status = kStatusAlreadyReported;
            break;
        }
        if (wholePageAtOnce)
            break; // stored by the reader in one call
        status = StoreBandRows(store, bandStart, rows);
        if (status < 0)
            break;
        bandStart = static_cast<int16_t>(bandStart + rows);
        if (image->type != kImageTypeRgbPlane2 && g_progress.update != nullptr && page.height > 0)
            g_progress.update(static_cast<int>(static_cast<int32_t>(bandStart) * 100 / page.height));
    }
    g_pageStore = nullptr;
    const int16_t ending = Run(g_endPage, &c);
    if (status >= 0)
        status = ending;
    buffer.Close();
    if (layout & kPageLayoutMask)
        *maskPage = true;
    return status;
}

// ---- Saving ----------------------------------------------------------------

// Sharpening before a device output, undone after it.
struct DeviceSharpening {
    ImageDescriptorRecord* image = nullptr;
    bool active = false;

    void Apply(ImageDescriptorRecord* target, const OutputSettings& output)
    {
        const ImagePlaneDescriptor& plane = target->planes[0];
        if (output.printSharpenLevel == 0 || g_sharpener == nullptr || target->depth < 8 ||
            plane.type == kImageTypeIndexed)
            return;
        const uint16_t layout = target->depth == 32 ? kPageLayoutFourChannel
                                                    : (target->depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte);
        if (SaveUndoWholeImage(target, 0, static_cast<uint8_t>(layout | kPageLayoutMask), 1) != 0)
            return;
        image = target;
        active = true;
        ApplySelectionMaskCommand(target, layout, kSelectAllCommand);
        const int radius = output.printSharpenLevel == 1 ? 4 : 8;
        if (g_sharpener(target, layout, 50, radius, 0) != 0)
            Undo();
    }
    void Undo()
    {
        if (!active)
            return;
        active = false;
        ShortRect area;
        SwitchUndoVersion(image, &area, 5040);
    }
    ~DeviceSharpening() { Undo(); }
};

struct ReductionPaletteGuard {
    bool built = false;
    ~ReductionPaletteGuard()
    {
        if (built)
            FreeReductionPalette();
    }
};

// The name part of the image's path, as the EPS title.
void StoreDocumentTitle(const ImageDescriptorRecord* image)
{
    const FilePath path(image->path);
    const char* name = path.GetFileName();
    std::strncpy(g_documentTitle, name != nullptr ? name : "", sizeof g_documentTitle - 1);
    g_documentTitle[sizeof g_documentTitle - 1] = '\0';
}

// Pages in indexed layout need a palette to index; without one the default
// reduction palette serves.
int16_t EnsurePaletteForIndexedPages(const ImageCodecContext& c, const ImagePlaneDescriptor* plane,
                                     ReductionPaletteGuard* guard)
{
    if (guard->built)
        return 0;
    for (int page = 0; page < c.pageCount && page < kCodecMaxPages; ++page) {
        if ((c.pageLayouts[page] & ~kPageLayoutMask) != kPageLayoutIndexed)
            continue;
        const int16_t status = ChooseReductionPalette(plane, 0);
        if (status < 0)
            return status;
        guard->built = true;
        return 0;
    }
    return 0;
}

int16_t WritePages(ImageDescriptorRecord* image, ImageCodecContext& c, const ImagePlaneDescriptor& source, int mode,
                   int16_t code)
{
    const ShortRect whole(0, 0, image->width, image->height);
    for (int page = 0; page < c.pageCount && page < kCodecMaxPages; ++page) {
        c.currentPage = static_cast<int16_t>(page);
        if (image->type == kImageTypeBitmapPair)
            c.image.Assign(source);
        int16_t status = Run(g_beginPage, &c);
        if (status < 0)
            return status;
        uint32_t flags = static_cast<uint32_t>(c.pageTransferOptions[page]);
        if (c.options & kCodecOptionCompositeMask)
            flags |= kTransferCompositeMask;
        const int scale = mode == kSaveImageAsIs && (code == kFileTypeTiff || code == kFileTypePict) &&
                          c.pages[page].width != image->width;
        status = TransferPixels(&source, &whole, &c.pages[page], flags,
                                static_cast<uint8_t>(PlanesOfPage(c, page, source)),
                                scale, WriteBandToCodec, const_cast<uint8_t*>(GetReductionInverseMap()), nullptr,
                                GetReductionPalette());
        if (status == kCodecRowsDone)
            status = 0;
        const int16_t ending = Run(g_endPage, &c);
        if (status < 0)
            return status;
        if (ending < 0)
            return ending;
    }
    return 0;
}

} // namespace

// ---- Reading ---------------------------------------------------------------

int16_t CodecBandHeight(int32_t rowBytes, uint32_t budget)
{
    uint32_t rows = 128;
    if (rowBytes > 0) {
        const uint32_t q = budget / static_cast<uint32_t>(rowBytes);
        if (q <= 128)
            rows = q;
    }
    if (rows == 0)
        return 1;
    for (int16_t height : {64, 32, 16, 8, 4, 2})
        if (rows >= static_cast<uint32_t>(height))
            return height;
    return 1;
}

int16_t OpenImageByType(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    // A read opened and never read would otherwise keep what its open took.
    AbandonOpenedImage();
    std::unique_ptr<ImageCodecContext> context(new (std::nothrow) ImageCodecContext);
    if (!context)
        return kStatusOutOfMemory;
    ImageCodecContext& c = *context;
    c.file = static_cast<HFILE>(image->codecHandle);
    c.options = static_cast<uint32_t>(image->formatOptions);
    c.record = image;
    c.codecArea[kCodecAreaWords - 1] = 0;
    ImagePlaneDescriptor* plane = ImagePlaneOf(image);

    const int16_t code = image->fileType;
    if (code == kFileTypePlugin) {
        if (ImagingAppServices* services = GetAppServices())
            services->MatchFileType(image->path, 1);
    }
    const CodecCallbackSet* set = ReaderFor(code);
    if (set == nullptr)
        return kStatusOutOfMemory;
    InstallShared(*set);
    g_readRows = set->rows;
    const int16_t status = Run(g_open, &c);
    if (status < 0)
        return status;

    c.image.reserved = 0;
    c.image.type = TypeForDepth(c.image.depth, c.image.type);
    image->formatOptions = static_cast<int32_t>(c.options);
    plane->Assign(c.image);
    g_readSet = *set;
    g_readContext = std::move(context);
    return 0;
}

int16_t ReadImageBands(ImageDescriptorRecord* image)
{
    if (!g_readContext || image == nullptr)
        return kStatusOutOfMemory;
    ImageCodecContext& c = *g_readContext;
    // The read's own callbacks, whatever was dispatched since its open.
    InstallShared(g_readSet);
    g_readRows = g_readSet.rows;
    const ImagePlaneDescriptor plane = *ImagePlaneOf(image);
    int16_t status = 0;
    bool maskPage = false;
    for (int page = 0; page < c.pageCount && page < kCodecMaxPages && status >= 0; ++page) {
        c.currentPage = static_cast<int16_t>(page);
        status = ReadPage(image, c, plane, image->fileType, &maskPage);
    }
    const int16_t closing = Run(g_close, &c);
    if (status >= 0)
        status = closing;
    FreeReadContext();
    if (status >= 0 && maskPage)
        ResetSelectionOutline(image);
    return status;
}

void AbandonOpenedImage()
{
    if (!g_readContext)
        return;
    Run(g_readSet.close, g_readContext.get());
    FreeReadContext();
}

bool IsImageReadOpen() { return static_cast<bool>(g_readContext); }

int16_t StoreCodecRows(int16_t top, int16_t rows)
{
    const PageStore* store = g_pageStore;
    if (store == nullptr || rows < 1 || rows > store->bandHeight || top < 0 || top > store->height - rows)
        return kStatusOutOfMemory;
    return StoreBandRows(*store, top, rows);
}

// ---- Saving ----------------------------------------------------------------

int16_t SaveImageByType(ImageDescriptorRecord* image, const OutputSettings* output, int mode)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    const bool deviceMode = mode != kSaveImageAsIs && mode != kSaveViewedPlane;
    DeviceSharpening sharpening;
    if (deviceMode && output != nullptr)
        sharpening.Apply(image, *output);

    // The writer and the output record it works with.
    const int16_t code = image->fileType;
    OutputSettings epsOutput;
    const CodecCallbackSet* set = nullptr;
    g_documentTitle[0] = '\0';
    if (!deviceMode) {
        if (code == kFileTypeEps || code == kFileTypeDcs) {
            // DCS separates colour images into plates; an image of fewer
            // colours would leave the plate files empty while the save
            // reported success, so it is refused before anything is written.
            if (code == kFileTypeDcs && image->depth < 24)
                return kStatusNotSupported;
            StoreDocumentTitle(image);
            epsOutput = *GetOutputSettings();
            epsOutput.outputKind = code == kFileTypeEps ? 1 : 9;
            epsOutput.asciiData = (image->formatOptions & kCodecOptionEpsBinary) ? 0 : 1;
            output = &epsOutput;
            set = WriterSlot(kFileTypeEps);
        } else if (code == kFileTypePict || (code >= kFileTypePictAliasFirst && code <= kFileTypePictAliasLast) ||
                   code == kFileTypePictAlias19) {
            image->fileType = kFileTypePict;
            set = WriterSlot(kFileTypePict);
        } else if (code == kFileTypeBmpWallpaper) {
            set = WriterSlot(kFileTypeBmp);
        } else {
            set = WriterSlot(code);
        }
    } else if (output != nullptr) {
        if (output->outputKind & 0x80) {
            StoreDocumentTitle(image);
            set = WriterSlot(kFileTypeEps);
        } else {
            set = DeviceOutputWriters(output->outputKind);
        }
    }
    if (set == nullptr)
        return kStatusOutOfMemory;

    std::unique_ptr<ImageCodecContext> context(new (std::nothrow) ImageCodecContext);
    if (!context)
        return kStatusOutOfMemory;
    ImageCodecContext& c = *context;
    c.record = image;
    c.file = static_cast<HFILE>(image->codecHandle);
    for (int i = 0; i < 4; ++i)
        c.writerValues[i] = static_cast<int16_t>(image->writerOptions[i] & 0xFFFF);
    const ImagePlaneDescriptor& source = *ImagePlaneOf(image);
    c.image.Assign(source);
    c.options = static_cast<uint32_t>(image->formatOptions);
    if (mode == kSaveViewedPlane && c.image.depth > 7) {
        c.image.depth = 8;
        c.image.type = kImageTypeGrey;
        c.image.rowBytes = c.image.width;
    }
    if (output != nullptr)
        c.output = *output;
    if (deviceMode)
        c.device = GetDeviceOutputTarget();

    ReductionPaletteGuard palette;
    int16_t status = 0;
    if (c.options & kCodecOptionReduceColors) {
        status = ChooseReductionPalette(&source, c.options);
        palette.built = status >= 0;
    } else if (image->type == kImageTypeIndexed) {
        status = PrepareReductionPalette(image, image->palette.count, 0);
        palette.built = status >= 0;
    }
    if (status < 0)
        return status;

    InstallShared(*set);
    g_writeRows = set->rows;
    status = Run(g_open, &c);
    if (status < 0)
        return status;
    if (mode == kSaveViewedPlane) {
        const ImageWindowRecord* window = GetActiveImageWindow();
        const int16_t viewed = window != nullptr ? static_cast<int16_t>(window->viewMask & 0xFF) : 0;
        c.pageLayouts[0] = viewed == 16 || viewed == 32 ? viewed : 64;
    }
    status = EnsurePaletteForIndexedPages(c, &source, &palette);

    ImageCodecContext* outerSave = g_saveContext;
    g_saveContext = &c;
    if (status >= 0)
        status = WritePages(image, c, source, mode, image->fileType); // the PICT aliases write as code 4
    g_saveContext = outerSave;
    const int16_t closing = Run(g_close, &c);
    if (status >= 0)
        status = closing;
    return status;
}

int WriteBandToCodec(TmmRegionBuffer* buffer)
{
    ImageCodecContext* c = g_saveContext;
    if (c == nullptr || buffer == nullptr || g_writeRows == nullptr)
        return kStatusOutOfMemory;
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    const int rows = buffer->bottom - buffer->top;
    if (page.depth == 1) {
        // One byte a pixel in, packed bits out, most significant bit first,
        // each row padded to a whole byte. Packing runs forward in place: a
        // packed byte never lies beyond the pixels it is made of.
        const int width = buffer->columns;
        const int packedBytes = (width + 7) / 8;
        uint8_t* data = buffer->data;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* in = data + static_cast<size_t>(r) * width;
            uint8_t* out = data + static_cast<size_t>(r) * packedBytes;
            for (int x = 0; x < width; x += 8) {
                uint8_t bits = 0;
                const int n = width - x < 8 ? width - x : 8;
                for (int k = 0; k < n; ++k)
                    if (in[x + k] != 0)
                        bits |= static_cast<uint8_t>(0x80 >> k);
                out[x / 8] = bits;
            }
        }
    }
    c->rows = buffer->data;
    c->region = buffer;
    c->bandStart = buffer->top;
    c->bandRows = static_cast<int16_t>(rows);
    const int16_t answer = Run(g_writeRows, c);
    if (answer < 0)
        return answer;
    if (g_saveBandPoll != nullptr && g_saveBandPoll() != 0)
        return kStatusAlreadyReported;
    return 1;
}

const char* GetCodecDocumentTitle() { return g_documentTitle; }

// ---- Registration -------------------------------------------------------

bool SetCodecReader(int16_t fileType, const CodecCallbackSet* set)
{
    if (!InSlots(fileType) || ReaderKind(fileType) != SlotKind::Codec)
        return false;
    g_readers[fileType] = set;
    return true;
}

bool SetCodecWriter(int16_t fileType, const CodecCallbackSet* set)
{
    if (!InSlots(fileType) || WriterKind(fileType) != SlotKind::Codec)
        return false;
    g_writers[fileType] = set;
    return true;
}

const CodecCallbackSet* GetCodecReader(int16_t fileType)
{
    return InSlots(fileType) && ReaderKind(fileType) == SlotKind::Codec ? g_readers[fileType] : nullptr;
}

const CodecCallbackSet* GetCodecWriter(int16_t fileType)
{
    return InSlots(fileType) && WriterKind(fileType) == SlotKind::Codec ? g_writers[fileType] : nullptr;
}

namespace {
int16_t SaveAsFileType(ImageDescriptorRecord* image) { return SaveImageByType(image, nullptr, kSaveImageAsIs); }
} // namespace

void InstallCodecFrame()
{
    SetCodecReader(kFileTypeBmp, &kBmpReaderCallbacks);
    SetCodecWriter(kFileTypeBmp, &kBmpWriterCallbacks);
    SetCodecReader(kFileTypeGif, &kGifReaderCallbacks);
    SetCodecWriter(kFileTypeGif, &kGifWriterCallbacks);
    SetCodecReader(kFileTypePcx, &kPcxReaderCallbacks);
    SetCodecWriter(kFileTypePcx, &kPcxWriterCallbacks);
    SetCodecReader(kFileTypePict, &kPictReaderCallbacks);
    SetCodecWriter(kFileTypePict, &kPictWriterCallbacks);
    SetCodecWriter(kFileTypePictSecondWriter, &kPictVariantWriterCallbacks);
    SetCodecReader(kFileTypeEps, &kEpsReaderCallbacks);
    SetCodecWriter(kFileTypeEps, &kEpsWriterCallbacks);
    SetCodecReader(kFileTypeDcs, &kDcsReaderCallbacks);
    SetCodecReader(kFileTypePsd, &kPsdReaderCallbacks);
    SetCodecWriter(kFileTypePsd, &kPsdWriterCallbacks);
    InstallJpegCodec();
    SetCodecReader(kFileTypeTiff, &kTiffReaderCallbacks);
    SetCodecWriter(kFileTypeTiff, &kTiffWriterCallbacks);
    InstallTiffJpegHooks();
    SetCodecReader(kFileTypeTiffThumbnail, &kThumbnailPictureCallbacks);
    SetCodecReader(kFileTypeFlashPix, &kFpxReaderCallbacks);
    SetCodecWriter(kFileTypeFlashPix, &kFpxWriterCallbacks);
    InstallPhotoCdReader();
    FileFormatCalls calls = GetFileFormatCalls();
    calls.openImageByType = OpenImageByType;
    calls.readImageBands = ReadImageBands;
    calls.abandonOpenedImage = AbandonOpenedImage;
    calls.saveImageByType = SaveAsFileType;
    calls.attachMemoryStream = AttachMemoryStream;
    calls.detachMemoryStream = DetachMemoryStream;
    SetFileFormatCalls(&calls);
    InstallImageEntries();
    InstallSaveAs();
}

// ---- Progress and colour transforms -------------------------------------------

void SetOutputSharpener(OutputSharpener sharpener) { g_sharpener = sharpener; }

void SetCodecFrameProgress(const CodecFrameProgress* progress)
{
    g_progress = progress != nullptr ? *progress : CodecFrameProgress{PumpProgressService, UpdateProgressService};
}

const CodecFrameProgress& GetCodecFrameProgress() { return g_progress; }

void SetCodecSaveBandPoll(CodecSaveBandPoll poll) { g_saveBandPoll = poll; }

int32_t IsColorTransformOn(int) { return g_colorTransformOn; }

void SetColorTransformOn(int32_t on)
{
    if (IsColorTransformAvailable())
        g_colorTransformOn = on;
}

int32_t IsColorTransformAvailable() { return g_colorTransformAvailable; }

int ApplyColorTransform(int, int, int32_t) { return 1; }

int ReadImageInfoThrough(HFILE file, ImagePlaneDescriptor* out, CodecCallback open, CodecCallback close)
{
    auto context = std::unique_ptr<ImageCodecContext>(new (std::nothrow) ImageCodecContext);
    if (!context)
        return 0;
    context->file = file;
    if (open(context.get()) < 0)
        return 0;
    close(context.get());
    if (out != nullptr)
        out->Assign(context->image);
    return 1;
}
