/*
 * Repeats or stamps a picture, the tile, over an image record or a shape target in the target's
 * own pixel kind. Each fill or stamp is one call: BeginCall notes the kind, palette and target,
 * ReadTileBlock sets up reader, writer and buffer at the first block, and EndCall releases them.
 * Fill and StampTile choose the positions, and WriteTileAt cuts the tile into blocks and passes
 * each to a writer callback with the clip. A tile that fits in one block is converted once per
 * call and reused. The current tile is a single global object owned here.
 */
#include "operations/filters/PatternTileFill.h"

#include <algorithm>
#include <new>
#include <string>

#include "formats/ImageEntry.h"
#include "formats/OpenImageDialog.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/TypedImage.h"
#include "imaging/raster/ShapeRasterizer.h"
#include "model/ImageRecordClone.h"
#include "platform/framework/WinApp.h"
#include "services/ColorTripleArray.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/LineStepper.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

DynString PatternTileFolder;

namespace {

// Owned here and null while there is no tile; DeleteCurrentPatternTile is what frees it.
PatternTileImage* g_currentTile = nullptr;

PatternTile* CurrentTileForShapes() { return g_currentTile; }

// Rectangles that do not meet give a result with right below left or bottom above top, so callers
// ask IsEmptyRect before using it.
ShortRect Intersection(const ShortRect& a, const ShortRect& b)
{
    return ShortRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom));
}

bool IsEmptyRect(const ShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The largest multiple of `step` not above `value`.
int16_t DownToMultiple(int value, int step)
{
    // Division truncates towards zero, so negative values are rounded away from it: -5 with step 4
    // gives -((5 + 3) / 4) = -2 and thus -8, where plain division would give -4.
    const int q = value >= 0 ? value / step : -((-value + step - 1) / step);
    return static_cast<int16_t>(q * step);
}

// Steps of one direction for progress: tile positions, times the blocks
// across a tile larger than a block.
int64_t ProgressSteps(int length, int side)
{
    // Rounded up, as a part of a tile is a position too: length 250 with side 100 gives 3. The
    // 64-bit result leaves room for the product of both directions in Fill.
    const int64_t positions = (length + side - 1) / side;
    return side > kPatternBlockSide ? positions * ((side + kPatternBlockSide - 1) / kPatternBlockSide) : positions;
}

// Whether the file is a picture the readers know. Loading a tile refuses
// any other file without a word.
bool IsImageFile(const char* path)
{
    ImageEntry entry(path);
    return entry.IdentifyFile() != 0 && entry.GetFileType() != kFileTypeUnknown;
}

// The folder part of a path, with its separator.
std::string FolderPart(const char* path)
{
    const char* name = FindFileNamePart(path);
    return std::string(path, static_cast<size_t>(name - path));
}

} // namespace

// ---- The tile ------------------------------------------------------------------

PatternTileImage::PatternTileImage() = default;

PatternTileImage::~PatternTileImage()
{
    EndCall();
    // The loaded flag selects the release: FreeImage for an adopted picture, FreeImageDescriptor
    // for a record that was never loaded.
    if (loaded != 0 && tileImage != nullptr)
        FreeImage(tileImage);
    else if (tileImage != nullptr)
        FreeImageDescriptor(tileImage);
}

int16_t PatternTileImage::TileWidth() const { return tileImage != nullptr ? tileImage->width : 0; }
int16_t PatternTileImage::TileHeight() const { return tileImage != nullptr ? tileImage->height : 0; }

// Takes ownership of the image; null leaves the tile empty. EndCall comes first because a reader
// may still be attached to the image about to be freed.
void PatternTileImage::AdoptTileImage(ImageDescriptorRecord* image)
{
    EndCall();
    if (tileImage != nullptr)
        FreeImage(tileImage);
    tileImage = image;
    loaded = image != nullptr ? 1 : 0;
}

// The old picture stays until the new one has been opened completely. An unknown file answers 0
// silently, while a failed opening is reported here.
int PatternTileImage::LoadFromFile(const char* path)
{
    if (path == nullptr)
        return 0;
    ImageEntry entry(path);
    if (!entry.IdentifyFile() || entry.GetFileType() == kFileTypeUnknown)
        return 0;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return 0;
    const int16_t status = entry.OpenEntryIntoDocument(image, nullptr, kResolutionNormal, nullptr);
    // A status that is not negative is not enough: without a positive handle in the first plane
    // there is nothing to draw. The same handle decides how the record is freed.
    if (status < 0 || image->planes[0].tmmImage <= 0) {
        if (image->planes[0].tmmImage > 0)
            FreeImage(image);
        else
            FreeImageDescriptor(image);
        ReportPatternLoadFailure(status < 0 ? status : int16_t{-1});
        return 0;
    }
    AdoptTileImage(image);
    return 1;
}

// Takes ownership of the palette, which EndCall deletes. Nothing is allocated yet, so the answer
// is true whatever the arguments; a null target means that no writer will be made.
bool PatternTileImage::BeginCall(PixelType kind, ColorTripleArray* palette, uint32_t channelFlags,
                                 const ImageDescriptorRecord* target)
{
    EndCall();
    callKind = kind;
    callPalette = palette;
    callFlags = channelFlags;
    callTarget = target;
    pixelBytes = PixelColorBytes(kind);
    return true;
}

// Ends a call at whatever point it stopped, even after a partial set-up. It can run repeatedly,
// because each pointer is nulled after its delete. The cached mark must go with the buffer, or the
// next call would write from a block that no longer exists.
void PatternTileImage::EndCall()
{
    delete tileReader;
    tileReader = nullptr;
    delete targetWriter;
    targetWriter = nullptr;
    delete[] blockBuffer;
    blockBuffer = nullptr;
    bufferSize = rowBytes = 0;
    cached = 0;
    delete callPalette;
    callPalette = nullptr;
    callTarget = nullptr;
}

int PatternTileImage::ReadTileBlock(const ShortRect& tileRect)
{
    // Set up at the first block of a call; PrepareConversion supplies the row and buffer sizes
    // used from here on. After a failure tileReader may already be set, so callers must stop at an
    // answer of 0 and let EndCall clear up.
    if (tileReader == nullptr) {
        tileReader = new (std::nothrow) TmmTypedImage;
        if (tileReader == nullptr || tileReader->AttachDescriptor(*tileImage) != kTypedImageOk ||
            tileReader->PrepareConversion(nullptr, callKind, callPalette, DitherNearestColor, callFlags, 1,
                                          kPatternBlockSide, kPatternBlockSide, &rowBytes,
                                          &bufferSize) != kTypedImageOk)
            return 0;
        // Just an image record needs a writer; shape targets are written channel by channel.
        // Writer and reader are prepared with the same kind, palette, flags and block size,
        // because they share blockBuffer and rowBytes.
        if (callTarget != nullptr) {
            targetWriter = new (std::nothrow) TmmTypedImage;
            if (targetWriter == nullptr || targetWriter->AttachDescriptor(*callTarget) != kTypedImageOk ||
                targetWriter->PrepareConversion(nullptr, callKind, callPalette, DitherNearestColor, callFlags, 1,
                                                kPatternBlockSide, kPatternBlockSide, nullptr,
                                                nullptr) != kTypedImageOk)
                return 0;
        }
        blockBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(bufferSize)];
        if (blockBuffer == nullptr)
            return 0;
        trace.largestBuffer = std::max(trace.largestBuffer, bufferSize);
    }
    // Counted before the conversion, so a read that fails is counted too.
    ++trace.reads;
    trace.lastRead = tileRect;
    if (trace.onRead)
        trace.onRead(tileRect);
    return tileReader->GetConvertedRect(blockBuffer, bufferSize, tileRect, rowBytes) == kTypedImageOk ? 1 : 0;
}

int PatternTileImage::WriteBlockClipped(const ShortRect& dest, const ShortRect& clip)
{
    const ShortRect inside = Intersection(dest, clip);
    // Nothing to write is a success; an answer of 0 would stop the whole fill.
    if (IsEmptyRect(inside))
        return 1;
    if (targetWriter == nullptr || blockBuffer == nullptr)
        return 0;
    // For a block at (90, 90) clipped to start at (96, 93), with 192 bytes a row and 3 a pixel,
    // skipRows is 3 * 192 = 576 and skip is 576 + 6 * 3 = 594.
    const int32_t skipRows = (inside.top - dest.top) * rowBytes;
    const int32_t skip = skipRows + (inside.left - dest.left) * pixelBytes;
    // Every row read starts `skip` bytes in and ends within its block row,
    // so the rows below the skipped ones are the bytes the write may use.
    return targetWriter->PutConvertedRect(blockBuffer + skip, bufferSize - skipRows, inside, rowBytes, false) ==
                   kTypedImageOk
               ? 1
               : 0;
}

int PatternTileImage::WriteBlockToShape(ShapeTarget& image, const ShortRect& dest, const ShortRect& clip)
{
    // The clip may reach beyond the image, so the image's bounds are applied as well.
    const ShortRect bounds(0, 0, image.Width(), image.Height());
    const ShortRect inside = Intersection(Intersection(dest, clip), bounds);
    if (IsEmptyRect(inside))
        return 1;
    const int columns = inside.right - inside.left;
    // A four-channel target takes the tile's colours in its inks.
    const bool inks = image.ImageType() == kShapeFourChannelImageType;
    const int channels = inks ? 4 : pixelBytes;
    // A block is at most kPatternBlockSide wide, which bounds both row buffers; the second has
    // room for four inks a pixel.
    uint8_t row[kPatternBlockSide];
    uint8_t converted[kPatternBlockSide * 4];
    for (int y = inside.top; y < inside.bottom; ++y) {
        const uint8_t* pixels = blockBuffer + (y - dest.top) * rowBytes + (inside.left - dest.left) * pixelBytes;
        if (inks) {
            ConvertRgbPixelsToCmyk(pixels, 3, converted, 4, columns);
            pixels = converted;
        }
        for (int channel = 0; channel < channels; ++channel) {
            // The buffer is interleaved and the target takes one channel at a time: with 3
            // channels, channel 1 of pixel 2 is byte 2 * 3 + 1 = 7.
            for (int x = 0; x < columns; ++x)
                row[x] = pixels[x * channels + channel];
            // PutChannelRect answers 0 for success, the reverse of this function.
            if (image.PutChannelRect(channel, row, y, inside.left, 1, columns) != 0)
                return 0;
        }
    }
    return 1;
}

void PatternTileImage::FillProgress::Step()
{
    // An empty area has no steps, and the division below needs at least one.
    if (steps <= 0)
        return;
    const auto percent = static_cast<int16_t>(std::min<int64_t>(++done * 100 / steps, 100));
    // Updates are sent just when the whole percentage changes, so 1000 steps cause about 100
    // updates.
    if (percent != shown) {
        shown = percent;
        UpdateProgress(kProgressUpdate, percent);
    }
}

int PatternTileImage::WriteTileAt(int16_t x, int16_t y, const ShortRect& clip, int16_t imageWidth,
                                  int16_t imageHeight, const BlockWriter& write, FillProgress* progress)
{
    const int w = tileImage->width, h = tileImage->height;
    // The buffer holds the whole converted tile, so it is written in one piece without a read. Its
    // position may be partly outside the clip; the writer cuts it.
    if (cached != 0) {
        if (!write(ShortRect(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)), clip))
            return 0;
        if (progress != nullptr)
            progress->Step();
        return 1;
    }
    // The loops end at the first block that would start beyond the image's bottom or right edge.
    for (int by = 0; by < h && y + by < imageHeight; by += kPatternBlockSide) {
        // The last block in each direction is just as large as what remains of the tile.
        const int bh = std::min(kPatternBlockSide, h - by);
        for (int bx = 0; bx < w && x + bx < imageWidth; bx += kPatternBlockSide) {
            const int bw = std::min(kPatternBlockSide, w - bx);
            const ShortRect block(static_cast<int16_t>(bx), static_cast<int16_t>(by), static_cast<int16_t>(bx + bw),
                                  static_cast<int16_t>(by + bh));
            const ShortRect dest(static_cast<int16_t>(x + bx), static_cast<int16_t>(y + by),
                                 static_cast<int16_t>(x + bx + bw), static_cast<int16_t>(y + by + bh));
            // A block that lands wholly outside the clip would write nothing:
            // it is not read. A region fill clips every row on its own, and
            // would otherwise read and convert the whole tile once per row.
            if (!IsEmptyRect(Intersection(dest, clip))) {
                if (!ReadTileBlock(block) || !write(dest, clip))
                    return 0;
            }
            if (progress != nullptr)
                progress->Step();
        }
    }
    return 1;
}

int PatternTileImage::Fill(ShortRect* rect, int keepOrigin, int16_t imageWidth, int16_t imageHeight,
                           const BlockWriter& write)
{
    const int w = tileImage->width, h = tileImage->height;
    if (w <= 0 || h <= 0)
        return 0;
    trace.reads = 0;
    // Converted once before the loops; each position then writes from the same buffer until
    // EndCall clears the mark.
    if (w <= kPatternBlockSide && h <= kPatternBlockSide) {
        if (!ReadTileBlock(ShortRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h))))
            return 0;
        cached = 1;
    }
    // The clip is copied before the corner moves, so that tiles starting further left or above
    // still paint just the area asked for.
    const ShortRect clip = *rect;
    // Zero aligns the tiles to the image's origin, so that separate fills join without a seam:
    // left 130 with a tile 50 wide becomes 100. Otherwise the pattern starts at the rectangle's
    // corner. The caller's rectangle is changed.
    if (keepOrigin == 0) {
        rect->left = DownToMultiple(rect->left, w);
        rect->top = DownToMultiple(rect->top, h);
    }
    FillProgress progress;
    progress.steps = ProgressSteps(rect->right - rect->left, w) * ProgressSteps(rect->bottom - rect->top, h);
    int result = 1;
    // The counters are int so that stepping past 32767 ends the loops instead of wrapping round.
    for (int y = rect->top; y < rect->bottom && result != 0; y += h)
        for (int x = rect->left; x < rect->right && result != 0; x += w)
            result = WriteTileAt(static_cast<int16_t>(x), static_cast<int16_t>(y), clip, imageWidth, imageHeight,
                                 write, &progress);
    return result;
}

// Chooses the pixel kind from the target and begins the call. False means that no call was begun.
bool PatternTileImage::BeginCallFor(const ImageDescriptorRecord* target)
{
    if (target == nullptr || loaded == 0 || tileImage == nullptr)
        return false;
    // Bilevel images take no pattern; four-channel images have no typed
    // layout to convert the tile to.
    if (target->depth != 8 && target->depth != 24)
        return false;
    // Grey is the default and covers the 8-bit targets that are not indexed.
    PixelType kind = PixelGrey;
    uint32_t channels = 0x01;
    ColorTripleArray* palette = nullptr;
    if (target->depth == 24) {
        kind = PixelRgb;
        channels = 0x07;
    } else if (target->type == kImageTypeIndexed) {
        kind = PixelIndexed;
        // At most 256 entries are taken. The array passes to BeginCall and is not freed here.
        palette = new (std::nothrow) ColorTripleArray(static_cast<int16_t>(std::min<int>(target->palette.count, 256)),
                                                      &target->palette.entries[0][0]);
        if (palette == nullptr)
            return false;
    }
    return BeginCall(kind, palette, channels, target);
}

int PatternTileImage::FillRect(ImageDescriptorRecord* target, ShortRect* rect, int keepOrigin)
{
    // The rectangle is tested first, so a call is never begun that would return without EndCall.
    if (rect == nullptr || !BeginCallFor(target))
        return 0;
    SetProgressTextById(kPatternProgressText);
    UpdateProgress(kProgressBegin, 0);
    const int result = Fill(rect, keepOrigin, target->width, target->height,
                            [this](const ShortRect& dest, const ShortRect& clip) { return WriteBlockClipped(dest, clip); });
    EndCall();
    UpdateProgress(kProgressEnd, 0);
    return result;
}

int PatternTileImage::FillRect(ShapeTarget& image, const ShortRect& rect, int flags)
{
    if (loaded == 0 || tileImage == nullptr)
        return 0;
    // Colour images take the tile's colours (four-channel ones in their
    // inks); grey images its grey levels and
    // indexed ones (with their palette known) the nearest entries, as the
    // fill of an image record does. Other targets take no tile.
    const int16_t type = image.ImageType();
    if (type == kShapeColourImageType || type == kShapeFourChannelImageType) {
        // The null target leaves targetWriter unset; WriteBlockToShape does the writing.
        BeginCall(PixelRgb, nullptr, 0x07, nullptr);
    } else if (type == kImageTypeGrey || type == kImageTypeSingle) {
        BeginCall(PixelGrey, nullptr, 0x01, nullptr);
    } else if (type == kImageTypeIndexed && image.Palette() != nullptr) {
        const ImagePalette& entries = *image.Palette();
        auto* palette = new (std::nothrow)
            ColorTripleArray(static_cast<int16_t>(std::min<int>(entries.count, 256)), &entries.entries[0][0]);
        if (palette == nullptr)
            return 0;
        BeginCall(PixelIndexed, palette, 0x01, nullptr);
    } else {
        // Leaves before a call or the progress display has begun, so there is nothing to end.
        return 0;
    }
    // Fill may move the corner of its rectangle, so it gets a copy; flags serves as its
    // keepOrigin.
    ShortRect area = rect;
    // A region fill of a large picture takes a while: it says so, as the
    // fill of an image record does.
    SetProgressTextById(kPatternProgressText);
    UpdateProgress(kProgressBegin, 0);
    const int result = Fill(&area, flags, image.Width(), image.Height(),
                            [this, &image](const ShortRect& dest, const ShortRect& clip) {
                                return WriteBlockToShape(image, dest, clip);
                            });
    EndCall();
    UpdateProgress(kProgressEnd, 0);
    return result;
}

int PatternTileImage::StampTile(const ImageDescriptorRecord* target, ShortPoint point)
{
    const ShortRect clip(0, 0, target->width, target->height);
    // The first stamp of a call converts a tile of one block; later stamps along a line find it
    // cached.
    if (cached == 0 && tileImage->width <= kPatternBlockSide && tileImage->height <= kPatternBlockSide) {
        if (!ReadTileBlock(ShortRect(0, 0, tileImage->width, tileImage->height)))
            return 0;
        cached = 1;
    }
    // The point is the tile's top left corner. No progress object is passed, because
    // StampAlongLine counts whole stamps instead.
    return WriteTileAt(point.x, point.y, clip, target->width, target->height,
                       [this](const ShortRect& dest, const ShortRect& c) { return WriteBlockClipped(dest, c); },
                       nullptr);
}

// Shows no progress, as there is just one tile to write.
int PatternTileImage::StampAt(ImageDescriptorRecord* target, ShortPoint point)
{
    if (!BeginCallFor(target))
        return 0;
    const int result = StampTile(target, point);
    EndCall();
    return result;
}

int PatternTileImage::StampAlongLine(ImageDescriptorRecord* target, ShortPoint start, ShortPoint end, int16_t step)
{
    if (!BeginCallFor(target))
        return 0;
    // A step below 1 would stamp nowhere and divide the progress by 0.
    step = std::max<int16_t>(step, 1);
    trace.reads = 0;
    LineStepper line;
    const int points = line.Init(start, end);
    // Rounded up, because point 0 is stamped as well: 101 points with step 25 give 125 / 25 = 5
    // stamps, at points 0, 25, 50, 75 and 100.
    const int stamps = (points + step - 1) / step;
    SetProgressTextById(kPatternProgressText);
    UpdateProgress(kProgressBegin, 0);
    // A line without points answers 0, as nothing was stamped.
    int result = 0, done = 0;
    for (int i = 0; i < points; ++i) {
        if (i % step == 0) {
            result = StampTile(target, ShortPoint(line.x, line.y));
            UpdateProgress(kProgressUpdate, static_cast<int16_t>(++done * 100 / stamps));
            // Leaves the loop and not the method, so the call and the progress display are still
            // ended below.
            if (result == 0)
                break;
        }
        // The line advances on every point, stamped or not, so step counts points of the line.
        line.Step();
    }
    EndCall();
    UpdateProgress(kProgressEnd, 0);
    return result;
}

void ReportPatternLoadFailure(int16_t status)
{
    // The user has been told already; a second message is held back.
    if (status == kStatusAlreadyReported)
        return;
    const std::string text = LoadResourceText(kPatternUnreadableString, 256);
    AfxMessageBox(text.c_str(), MB_OK, 0);
}

// ---- The current tile ------------------------------------------------------------

PatternTileImage* CurrentPatternTileImage() { return g_currentTile; }

// Installs a function and not the tile itself, so a later change of g_currentTile is seen at the
// next request.
void InstallPatternTiles() { SetCurrentPatternTileProvider(CurrentTileForShapes); }

void DeleteCurrentPatternTile()
{
    delete g_currentTile;
    g_currentTile = nullptr;
}

int SetCurrentPatternFromImage(const ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 0;
    // The old tile goes before the copy is made, so image must not be the current tile's own, and
    // a failure below leaves no current tile.
    DeleteCurrentPatternTile();
    auto* tile = new (std::nothrow) PatternTileImage;
    if (tile == nullptr)
        return 0;
    // The tile gets its own copy, since it frees its image; the caller keeps the one passed in.
    ImageDescriptorRecord* copy = CloneImageRecord(image);
    if (copy == nullptr) {
        delete tile;
        return 0;
    }
    tile->AdoptTileImage(copy);
    g_currentTile = tile;
    return 1;
}

void ChoosePatternTileCommand()
{
    // Starts in the folder of the last tile loaded, or in the tile folder beside the program when
    // there is none yet.
    std::string folder = PatternTileFolder.IsEmpty() ? "" : PatternTileFolder.Text();
    if (folder.empty())
        folder = std::string(GetProgramFolder() != nullptr ? GetProgramFolder() : "") + kPatternTileFolderName;
    ImageEntry entry(folder.c_str());
    // Cancelling here keeps the current tile; past this point it is deleted, even if the new file
    // cannot be loaded.
    if (ChooseImageFileForEntry(&entry) == 0)
        return;
    const std::string chosen = entry.GetPathText() != nullptr ? entry.GetPathText() : "";
    DeleteCurrentPatternTile();
    auto* tile = new (std::nothrow) PatternTileImage;
    if (tile == nullptr)
        return;
    if (tile->LoadFromFile(chosen.c_str()) == 0) {
        delete tile;
        // The Open dialog offers sounds and movies as well: the user who
        // chose one has lost the tile and is told so.
        if (!IsImageFile(chosen.c_str()))
            ReportPatternLoadFailure(-1);
        return;
    }
    g_currentTile = tile;
    // Remembered just after a successful load, so a bad choice does not move the starting folder.
    PatternTileFolder = DynString(FolderPart(chosen.c_str()).c_str());
}
