/*
 * Represents one file entry: path, size, time and read or write calls go straight to its stream,
 * while thumbnails are cached, fitted, drawn and printed here. A thumbnail comes from a memory
 * block or, failing that, from a stored image plane, and both share one set of size fields.
 * FitThumbnail picks the source and scales it into a second block that stays locked until it is
 * freed or handed over; screen drawing passes through it, while printing takes an unscaled copy.
 * The loading methods here yield nothing, so without overrides thumbnails exist only when they are
 * set from outside.
 */
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/EntryThumbnail.h"
#include "model/FileFormatCalls.h"
#include "model/ImageModeConversion.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DynString.h"
#include "services/EngineServices.h"

// The serial identifies this entry as the owner when the pixels of its thumbnail image are freed.
MediaFile::MediaFile() : ownerSerial_(NextImageSerial()) {}

MediaFile::~MediaFile()
{
    FreeThumbnail();
    FreeThumbnailImage();
    FreeFittedThumbnail();
    FreeAttachedBlock();
}

void MediaFile::SetPath(const FilePath& path) { stream_.SetPath(path); }

void MediaFile::AssignPath(const FilePath& path)
{
    // Copied first, so that an argument referring to the stream's own path is not read while that
    // path is being replaced.
    const FilePath copy(path);
    SetPath(copy);
}

void MediaFile::SetFileName(const char* name) { stream_.SetPath(FilePath(name != nullptr ? name : "")); }

void MediaFile::FreeAttachedBlock()
{
    if (attachedBlock_ != nullptr)
        GlobalFree(attachedBlock_);
    attachedBlock_ = nullptr;
}

// Drops both thumbnail sources but keeps the fitted block and the attached block, which have their
// own release methods.
void MediaFile::ReleaseCaches()
{
    FreeThumbnail();
    FreeThumbnailImage();
}

void MediaFile::FreeThumbnail()
{
    if (thumbnailBits_ != nullptr)
        GlobalFree(thumbnailBits_);
    thumbnailBits_ = nullptr;
    // Clearing the mark lets the next FitThumbnail ask GetThumbnailBits again.
    thumbnailTried_ = 0;
}

void MediaFile::FreeThumbnailImage()
{
    // The flag tells whether the plane record holds an image of this entry; a handle of zero or
    // less has no pixels to free.
    if (thumbnailImageFlag_ && thumbnailImage_.tmmImage > 0)
        FreeImagePixels(&thumbnailImage_, 0, ownerSerial_);
    thumbnailImage_.tmmImage = 0;
    thumbnailImageFlag_ = 0;
}

BOOL MediaFile::FileExists() { return stream_.Exists(); }
int32_t MediaFile::GetTag() { return tag_; }
int MediaFile::ReservedQuery1(int32_t) { return 0; }
int MediaFile::ReservedQuery2(int32_t) { return 0; }
int MediaFile::ReservedQuery3() { return 0; }
// The three time methods differ only by letter: A gives the modification time, B the creation time
// and C the last access.
time_t MediaFile::GetFileTimeC() { return stream_.GetAccessTime(); }
time_t MediaFile::GetFileTimeB() { return stream_.GetCreationTime(); }
const char* MediaFile::GetPathText() { return GetStreamPathText(); }
const char* MediaFile::GetStreamPathText() { return stream_.GetPathText(); }

FileReferenceRecord* MediaFile::CopyFileReference(FileReferenceRecord* out)
{
    // The success result is not passed on; a caller that must know whether the record was filled
    // calls GetFileReference itself.
    GetFileReference(out);
    return out;
}

int32_t MediaFile::GetKind() { return kind_; }
CFileStream& MediaFile::GetFileStream() { return stream_; }

DynString& MediaFile::GetPathString(DynString& out)
{
    const FilePath copy(stream_.GetPathObject());
    out = DynString(copy.GetPath());
    return out;
}

FilePath& MediaFile::GetPath(FilePath& out)
{
    out = stream_.GetPathObject();
    return out;
}

DWORD MediaFile::GetFileSize() { return stream_.GetSize(); }
HFILE MediaFile::GetFileHandle() { return stream_.GetHandle(); }
DWORD MediaFile::GetFileExtension() { return stream_.GetExtensionCode(); }
time_t MediaFile::GetFileTimeA() { return stream_.GetModifiedTime(); }

DynString& MediaFile::GetPathTextString(DynString& out)
{
    out = DynString(stream_.GetPathText());
    return out;
}

BOOL MediaFile::GetFileReference(FileReferenceRecord* out)
{
    return out != nullptr && stream_.GetPathObject().GetFileReference(out);
}

int32_t MediaFile::SetTag(int32_t tag) { return tag_ = tag; }
void MediaFile::SetPathText(const char* text) { stream_.SetPathText(text); }
void MediaFile::SetKind(int32_t kind) { kind_ = kind; }
void MediaFile::ReplacePathText(const char* text) { stream_.SetPathText(text); }
void MediaFile::SetPathObject(const FilePath& path) { stream_.SetPathObject(path); }
int MediaFile::GetStreamError() { return stream_.PeekLastError(); }
HGLOBAL MediaFile::GetAttachedBlock() { return attachedBlock_; }

// The entry owns the block from here on: it is freed when the next one is attached or when the
// entry is destroyed.
void MediaFile::SetAttachedBlock(HGLOBAL block)
{
    FreeAttachedBlock();
    attachedBlock_ = block;
}

void MediaFile::CloseFile() { stream_.Close(); }
void MediaFile::DeleteFile() { stream_.RemoveFile(); }
BOOL MediaFile::OpenFile(UINT mode) { return stream_.Open(mode); }
UINT MediaFile::ReadFromFile(void* buffer, UINT count) { return stream_.Read(buffer, count); }

LONG MediaFile::SeekFile(LONG position)
{
    // -1 stands for the end of the file, where the result is that of SeekToEnd; other non-zero
    // positions go to the stream as they are.
    if (position == -1)
        return stream_.SeekToEnd();
    if (position == 0) {
        stream_.SeekToStart();
        return 0;
    }
    return stream_.Seek(position);
}

// Tests only that the file opens for reading; the contents are not looked at, and the file is
// closed again.
int MediaFile::IdentifyFile()
{
    if (!OpenFile(kEntryOpenRead))
        return 0;
    CloseFile();
    return 1;
}

UINT MediaFile::WriteToFile(const void* buffer, UINT count) { return stream_.Write(buffer, count); }

// Opens the file into a temporary image, brings it to 24-bit colour and has the thumbnail made
// from that. Answers 1 only when the thumbnail was made; the temporary image is gone in either
// case.
int MediaFile::BuildThumbnail()
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return 0;
    int built = 0;
    if (OpenIntoImage(image, nullptr, 1, nullptr) == 0) {
        bool rgb = image->depth == 24;
        // The depth is tested again after the conversion, so an image that did not reach 24 bits
        // makes no thumbnail.
        if (!rgb)
            rgb = ConvertImageMode(nullptr, image, kConvertToRgb) >= 0 && image->depth == 24;
        if (rgb)
            built = MakeEntryThumbnail(this, image) != 0 ? 1 : 0;
        // The pixels go before the descriptor, because freeing them needs the plane and the serial
        // stored in it.
        if (image->planes[0].tmmImage > 0)
            FreeImagePixels(&image->planes[0], 0, image->serial);
    }
    FreeImageDescriptor(image);
    return built;
}

void MediaFile::DiscardThumbnail() { FreeThumbnail(); }

// Answers 0 after the thumbnail path and 1 after the placeholder. On return the rectangle has been
// narrowed to the fitted area, so a caller that still needs the original cell keeps its own copy.
int MediaFile::DrawThumbnail(ImageWindowRecord* display, RECT* rect)
{
    FittedThumbnailInfo info;
    const int fitted = FitThumbnail(rect, &info);
    if (fitted != 0) {
        DrawEntryPlaceholder(display, rect);
        return 1;
    }
    // The fitted rows are drawn 1:1 through the display path at the fitted
    // rectangle's corner.
    ImageWindowRecord record = *display;
    // Only the local copy of the window record is changed, so the zoom and scroll state of the
    // real window stays as it was.
    record.zoomCode = 0;
    record.zoomNumerator = record.zoomDenominator = 1;
    record.visible = LongRect();
    record.offsetByClient = 0;
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(info.width);
    rows.rows = static_cast<uint16_t>(info.height);
    rows.rowBytes = info.rowBytes;
    rows.depth = info.depth;
    rows.pixels = info.pixels;
    // Grey thumbnails were halved to the display's marked-grey levels.
    rows.markedGrey = info.depth == 8 ? 1 : 0;
    // The rows point into the locked fitted block, so that block may be freed only after the
    // display has ended.
    if (BeginImageDisplay(&record, &rows, 0) == 0) {
        DisplayImageRows(&record, &rows, rect->left, rect->top);
        EndImageDisplay(&record);
    }
    FreeFittedThumbnail();
    return 0;
}

void MediaFile::DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect)
{
    RECT fitted = *rect;
    // An override can shrink the copy here; its size is then centred in the caller's rectangle. A
    // 60-pixel width in a 100-pixel cell starts 20 pixels in.
    FitRectToImage(&fitted);
    const LONG width = fitted.right - fitted.left;
    const LONG height = fitted.bottom - fitted.top;
    fitted.left = rect->left + ((rect->right - rect->left) - width) / 2;
    fitted.top = rect->top + ((rect->bottom - rect->top) - height) / 2;
    fitted.right = fitted.left + width;
    fitted.bottom = fitted.top + height;
    *rect = fitted;

    HDC dc = display->dc;
    // A context fetched here is released at the end; one supplied by the window record is left to
    // its owner.
    const bool ownDc = dc == nullptr;
    if (ownDc)
        dc = GetDC(display->window);
    if (dc == nullptr)
        return;
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(192, 192, 192));
    FillRect(dc, &fitted, hatch);
    DeleteObject(hatch);

    // Zeroed, so the text is an empty string if the loading writes nothing.
    char text[256] = {};
    LoadResourceString(kEntryPlaceholderString, text, sizeof text);
    // 8 points on the device; the face falls back to the platform's sans.
    const int pixels = 8 * GetDeviceCaps(dc, LOGPIXELSY) / 72;
    // The negative height asks for a character height rather than a cell height. At 96 pixels an
    // inch, 8 points come to 8 x 96 / 72 = 10 pixels after truncation.
    HFONT font = CreateFont(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT textRect = fitted;
    DrawText(dc, text, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, oldMode);
    // The old font goes back before the new one is deleted, since a font must not be deleted while
    // it is selected into a context.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    if (ownDc)
        ReleaseDC(display->window, dc);
}

int MediaFile::DrawThumbnailOrBuild(ImageWindowRecord* display, RECT* rect, int build)
{
    // Building opens the whole file, so it is tried only when nothing is cached and a trial fit
    // finds no other source.
    if (build && !HasThumbnail()) {
        // Ask the subclass first, as a plain drawing would.
        RECT probe = *rect;
        // The trial works on a copy of the rectangle because FitThumbnail rewrites the one it is
        // given.
        FittedThumbnailInfo info;
        if (FitThumbnail(&probe, &info) == 0) {
            // Only the answer mattered; DrawThumbnail makes its own fit for the real rectangle.
            FreeFittedThumbnail();
        } else if (!BuildThumbnail()) {
            DrawEntryPlaceholder(display, rect);
            return 1;
        }
    }
    return DrawThumbnail(display, rect);
}

int MediaFile::ThumbnailWasDrawn(ImageWindowRecord* display, RECT* rect)
{
    return DrawThumbnail(display, rect) == 0 ? 1 : 0;
}

// Leaves the rectangle alone, so the placeholder fills the whole cell unless an override knows the
// proportions of the image.
void MediaFile::FitRectToImage(RECT*) {}

// Hands the fitted block to the caller, who must free it. The outputs are written only on success.
HGLOBAL MediaFile::GetFittedThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    RECT rect{0, 0, kEntryFittedSide, kEntryFittedSide};
    FittedThumbnailInfo info;
    if (FitThumbnail(&rect, &info) != 0)
        return nullptr;
    *width = info.width;
    *rowBytes = info.rowBytes;
    *height = info.height;
    *depth = info.depth;
    HGLOBAL block = fittedThumbnail_;
    // FitThumbnail leaves the block locked, so it is unlocked here; clearing the member then keeps
    // FreeFittedThumbnail from freeing what the caller now owns.
    GlobalUnlock(block);
    fittedThumbnail_ = nullptr;
    return block;
}

int MediaFile::HasThumbnail()
{
    // The cached block is discardable: its handle can outlive its contents, and such a block
    // counts as no thumbnail.
    return thumbnailBits_ != nullptr && !(GlobalFlags(thumbnailBits_) & GMEM_DISCARDED) ? 1 : 0;
}

// Gives the caller a copy to free, so the cached block can be replaced or discarded without
// affecting it. The outputs stay untouched when null is returned.
HGLOBAL MediaFile::GetThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    if (!HasThumbnail() || thumbRowBytes_ <= 0 || thumbHeight_ <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(thumbRowBytes_) * static_cast<size_t>(thumbHeight_);
    // SetThumbnailImage changes the size fields without touching this block, so the block's real
    // size is checked before the copy relies on them.
    if (GlobalSize(thumbnailBits_) < bytes)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = copy != nullptr ? GlobalLock(copy) : nullptr;
    // The allocation above can make the system discard the cached block; locking it then gives
    // null, which ends in the clean-up below.
    const void* source = target != nullptr ? GlobalLock(thumbnailBits_) : nullptr;
    if (source == nullptr) {
        if (target != nullptr)
            GlobalUnlock(copy);
        if (copy != nullptr)
            GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(target, source, bytes);
    GlobalUnlock(thumbnailBits_);
    GlobalUnlock(copy);
    *width = thumbWidth_;
    *rowBytes = thumbRowBytes_;
    *height = thumbHeight_;
    *depth = thumbDepth_;
    return copy;
}

namespace {

// Prints the entry's thumbnail into a rectangle in points: at `position`
// one thumbnail pixel a point, or, with a box, stepped down into the box
// (one 8.8 fixed-point step for both sides, never enlarged) and centred.
void PrintThumbnailOf(MediaFile& entry, POINT position, const RECT* box, int build)
{
    // The result of the build is not needed, because GetThumbnail answers null if there is still
    // nothing to print.
    if (build && !entry.HasThumbnail())
        entry.BuildThumbnail();
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL bits = entry.GetThumbnail(&width, &rowBytes, &height, &depth);
    if (bits == nullptr)
        return;
    // Without a box, a thumbnail of 80 x 60 at (100, 50) covers 100 to 180 across and 50 to 110
    // down.
    RECT points{position.x, position.y, position.x + width, position.y + height};
    if (box != nullptr && width > 0 && height > 0) {
        points = *box;
        FitThumbnailInBox(width, height, &points);
    }
    if (const auto* pixels = static_cast<const uint8_t*>(GlobalLock(bits))) {
        PrintThumbnailRecord thumbnail;
        thumbnail.width = static_cast<uint16_t>(width);
        thumbnail.height = static_cast<uint16_t>(height);
        thumbnail.depth = depth;
        thumbnail.rowBytes = rowBytes;
        thumbnail.pixels = pixels;
        PrintThumbnail(&thumbnail, &points);
        GlobalUnlock(bits);
    }
    // GetThumbnail returned a copy, so it is freed here whether or not it could be locked for
    // printing.
    GlobalFree(bits);
}

} // namespace

void MediaFile::PrintEntryThumbnail(POINT position, int build)
{
    // One thumbnail pixel is one point on paper, as one screen pixel of the
    // sheet's layout is.
    PrintThumbnailOf(*this, position, nullptr, build);
}

// A sheet's box takes the thumbnail as the screen shows it: a thumbnail
// larger than a small cell would print over its neighbours.
void MediaFile::PrintEntryInBox(const RECT& box, int build)
{
    PrintThumbnailOf(*this, POINT{box.left, box.top}, &box, build);
}

// Always fails, so BuildThumbnail answers 0 for an entry that does not override this.
int16_t MediaFile::OpenIntoImage(ImageDescriptorRecord*, const ShortRect*, int, const ImageSizeRequest*) { return -1; }

// An override returns a block that FitThumbnail keeps as the cached thumbnail and later frees,
// together with its measurements.
HGLOBAL MediaFile::GetThumbnailBits(int16_t*, int16_t*, int16_t*, int16_t*) { return nullptr; }

// Caches a copy of the rows and leaves the caller's buffer alone. With null bits or an empty size
// it just drops the old thumbnail, though the size fields still take the new values.
void MediaFile::SetThumbnailBits(const void* bits, int16_t width, int16_t rowBytes, int16_t height, int16_t depth)
{
    if (thumbnailBits_ != nullptr)
        GlobalFree(thumbnailBits_);
    thumbnailBits_ = nullptr;
    thumbWidth_ = width;
    thumbRowBytes_ = rowBytes;
    thumbHeight_ = height;
    thumbDepth_ = depth;
    if (bits == nullptr || rowBytes <= 0 || height <= 0)
        return;
    const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    // Discardable, because the thumbnail is only a cache; readers therefore check for a discarded
    // block before using it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
    if (block == nullptr)
        return;
    if (void* target = GlobalLock(block)) {
        std::memcpy(target, bits, bytes);
        GlobalUnlock(block);
        // The member is set only once the copy is complete, so it does not refer to an unfilled
        // block; the companion is written after that.
        thumbnailBits_ = block;
        WriteEntryThumbnailCompanion(this, bits, width, rowBytes, height, depth);
    } else {
        GlobalFree(block);
    }
}

int MediaFile::GetPageCount() { return 1; }
void MediaFile::SelectPage(int) {}
int MediaFile::ReservedQuery4(int32_t) { return 0; }
int MediaFile::ReservedQuery5(int32_t) { return 0; }
int32_t MediaFile::GetThumbnailTried() { return thumbnailTried_; }

void MediaFile::FreeFittedThumbnail()
{
    if (fittedThumbnail_ != nullptr) {
        // Balances the lock that FitThumbnail leaves on the block.
        GlobalUnlock(fittedThumbnail_);
        GlobalFree(fittedThumbnail_);
    }
    fittedThumbnail_ = nullptr;
}

// Reads the stored thumbnail image into a new block of rows without padding, which the caller
// frees. Null when there is no image, the depth is neither 8 nor 24 bits, the size is zero, or
// allocating or reading fails.
HGLOBAL MediaFile::MakeEntryThumbnailDib()
{
    if (!thumbnailImageFlag_ || thumbnailImage_.tmmImage <= 0)
        return nullptr;
    const int bytesPerPixel = thumbDepth_ / 8;
    if (bytesPerPixel != 1 && bytesPerPixel != 3)
        return nullptr;
    const size_t bytes = static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(thumbWidth_) *
                         static_cast<size_t>(thumbHeight_);
    if (bytes == 0)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(GlobalLock(block));
    // One set bit for each byte of a pixel: 0x07 for three bytes, 0x01 for one.
    const uint8_t mask = bytesPerPixel == 3 ? 0x07 : 0x01;
    const bool read = pixels != nullptr && TmmSelectImage(thumbnailImage_.tmmImage) >= 0 &&
                      TmmGetPixelRect(pixels, 0, 0, thumbHeight_, thumbWidth_, mask) >= 0;
    if (pixels != nullptr)
        GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

// Scales the thumbnail down into the rectangle by picking the nearest earlier source pixel, and
// answers 0 on success. The rectangle then holds the centred result, and info->pixels points into
// the fitted block, valid until the next fit or until that block is released.
int MediaFile::FitThumbnail(RECT* rect, FittedThumbnailInfo* info)
{
    // A block the memory manager discarded is only a handle now.
    if (thumbnailBits_ != nullptr && (GlobalFlags(thumbnailBits_) & GMEM_DISCARDED)) {
        GlobalFree(thumbnailBits_);
        thumbnailBits_ = nullptr;
    }
    if (thumbnailBits_ == nullptr && !thumbnailTried_) {
        // Marked before the attempt, so a source that gives nothing is not asked again at every
        // drawing; FreeThumbnail lifts the mark.
        thumbnailTried_ = 1;
        int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
        if (HGLOBAL bits = GetThumbnailBits(&width, &rowBytes, &height, &depth)) {
            thumbnailBits_ = bits;
            thumbWidth_ = width;
            thumbRowBytes_ = rowBytes;
            thumbHeight_ = height;
            thumbDepth_ = depth;
        }
    }
    HGLOBAL source = thumbnailBits_;
    int32_t sourceRowBytes = thumbRowBytes_;
    bool fromImage = false;
    if (source == nullptr) {
        if (!thumbnailImageFlag_)
            return kThumbnailNone;
        // A block made from the image is temporary and belongs to this call, so each later exit
        // has to free it, while the cached block must stay.
        source = MakeEntryThumbnailDib();
        if (source == nullptr)
            return kThumbnailDibFailed;
        // The temporary block has no row padding, so its row length is derived here and not taken
        // from thumbRowBytes_.
        sourceRowBytes = thumbWidth_ * (thumbDepth_ / 8);
        fromImage = true;
    }
    const int width = thumbWidth_;
    const int height = thumbHeight_;
    const int bytesPerPixel = thumbDepth_ == 24 ? 3 : 1;
    if (width <= 0 || height <= 0 || (thumbDepth_ != 8 && thumbDepth_ != 24)) {
        if (fromImage)
            GlobalFree(source);
        return kThumbnailNone;
    }

    // One 8.8 step for both directions, never enlarging.
    const int rectWidth = std::max<LONG>(rect->right - rect->left, 1);
    const int rectHeight = std::max<LONG>(rect->bottom - rect->top, 1);
    // 256 stands for a step of exactly one source pixel, which copies a thumbnail that already
    // fits at its own size.
    int step = 256;
    int fittedWidth = width, fittedHeight = height;
    if (width > rectWidth || height > rectHeight) {
        // The larger step serves both sides and so keeps the proportions. A 200 x 100 thumbnail in
        // an 80 x 80 cell gives steps 640 and 320; with 640 it becomes 80 x 40 and starts 20
        // pixels down.
        step = std::max(width * 256 / rectWidth, height * 256 / rectHeight);
        // At least one pixel is kept, or a very long, thin thumbnail would shrink to nothing on
        // its short side.
        fittedWidth = std::max(1, width * 256 / step);
        fittedHeight = std::max(1, height * 256 / step);
    }
    const LONG left = rect->left + (rectWidth - fittedWidth) / 2;
    const LONG top = rect->top + (rectHeight - fittedHeight) / 2;
    *rect = RECT{left, top, left + fittedWidth, top + fittedHeight};

    const int fittedRowBytes = fittedWidth * bytesPerPixel;
    // Frees the previous fit, so a pixel pointer obtained from an earlier call is no longer valid
    // after this.
    FreeFittedThumbnail();
    HGLOBAL fitted = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(fittedRowBytes) * fittedHeight);
    auto* target = fitted != nullptr ? static_cast<uint8_t*>(GlobalLock(fitted)) : nullptr;
    const auto* bits = static_cast<const uint8_t*>(GlobalLock(source));
    if (target == nullptr || bits == nullptr) {
        if (bits != nullptr)
            GlobalUnlock(source);
        if (fitted != nullptr)
            GlobalFree(fitted);
        if (fromImage)
            GlobalFree(source);
        return -1;
    }
    for (int y = 0; y < fittedHeight; ++y) {
        const int sourceRow = std::min(height - 1, y * step / 256);
        const uint8_t* from = bits + static_cast<size_t>(sourceRow) * sourceRowBytes;
        uint8_t* to = target + static_cast<size_t>(y) * fittedRowBytes;
        for (int x = 0; x < fittedWidth; ++x) {
            // With a step of 640, target column 79 reads source column 79 x 640 / 256 = 197; the
            // minimum keeps the index inside the row.
            const int sourceColumn = std::min(width - 1, x * step / 256);
            if (bytesPerPixel == 3) {
                const uint8_t* p = from + sourceColumn * 3;
                to[0] = p[0];
                to[1] = p[1];
                to[2] = p[2];
                to += 3;
            } else {
                // Grey thumbnails are shown at half their level.
                *to++ = static_cast<uint8_t>(from[sourceColumn] / 2);
            }
        }
    }
    // Only the source is unlocked; the fitted block keeps its lock because info->pixels points
    // into it.
    GlobalUnlock(source);
    if (fromImage)
        GlobalFree(source);
    fittedThumbnail_ = fitted;
    info->width = static_cast<int16_t>(fittedWidth);
    info->height = static_cast<int16_t>(fittedHeight);
    info->rowBytes = static_cast<int16_t>(fittedRowBytes);
    info->depth = static_cast<int16_t>(bytesPerPixel * 8);
    info->pixels = target;
    return 0;
}

int MediaFile::ReservedTrue() { return 1; }
int MediaFile::ReservedQuery6(int32_t, int32_t, int32_t) { return 0; }

// Keeps a copy of the plane record, whose pixels are later freed under this entry's serial.
// FitThumbnail turns to this image only when no thumbnail block is available.
void MediaFile::SetThumbnailImage(const ImagePlaneDescriptor& plane)
{
    // The former image goes first, while the member still holds its handle.
    FreeThumbnailImage();
    thumbnailImage_ = plane;
    thumbnailImageFlag_ = plane.tmmImage > 0 ? 1 : 0;
    thumbWidth_ = plane.width;
    thumbHeight_ = plane.height;
    thumbDepth_ = plane.depth;
    // Matches the unpadded rows of MakeEntryThumbnailDib: 80 pixels at 24 bits give 240 bytes.
    thumbRowBytes_ = static_cast<int16_t>(plane.width * (plane.depth / 8));
}
