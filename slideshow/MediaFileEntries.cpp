/*
 * Tells whether a file is a movie or a sound by opening it, and supplies its picture for screen
 * and page. The makers build an entry and keep it only if IdentifyFile succeeds. For a movie,
 * GetThumbnailBits fetches the first frame as a packed DIB and MakeFrameThumbnail samples it down
 * to a small RGB block. Drawing and printing choose the icon by the entry's kind, so sounds
 * inherit both from the movie class. Printing goes through a replaceable table of two calls.
 */
#include "slideshow/MediaFileEntries.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "imaging/image/ImageWindows.h"
#include "model/PrintingCalls.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/DibResources.h"
#include "services/FilePath.h"
#include "slideshow/AviFileLibrary.h"

namespace {

void PrintFittedThumbnail(const FittedThumbnailInfo& thumbnail, int x, int y)
{
    PrintThumbnailRecord record;
    record.width = static_cast<uint16_t>(thumbnail.width);
    record.height = static_cast<uint16_t>(thumbnail.height);
    record.depth = thumbnail.depth;
    record.rowBytes = thumbnail.rowBytes;
    record.pixels = thumbnail.pixels;
    // The rectangle has the thumbnail's own size: 96 by 72 at (10, 20) gives (10, 20, 106, 92).
    const RECT points{x, y, x + thumbnail.width, y + thumbnail.height};
    PrintThumbnail(&record, &points);
}

// The print engine's own calls.
constexpr MoviePrintCalls kEnginePrintCalls{PrintFittedThumbnail, PrintBitmapResource};

MoviePrintCalls g_printCalls = kEnginePrintCalls;

bool HasWaveExtension(const char* path)
{
    if (path == nullptr)
        return false;
    FilePath file(path);
    const char* extension = file.GetExtension();
    return extension != nullptr && strcasecmp(extension, ".wav") == 0;
}

// Reads byte by byte, so the pointer needs no alignment. The casts come before the shifts to keep
// the top byte out of a sign bit.
DWORD Le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// The bytes a packed DIB from the movie-file library takes: its header,
// colour table and rows.
size_t PackedDibBytes(const BYTE* dib)
{
    // The value is read as signed before it is widened, so a negative height (a top-down DIB)
    // stays negative and is refused below. The 0 returned then makes MakeFrameThumbnail refuse the
    // frame as shorter than a header.
    const auto width = static_cast<int64_t>(static_cast<int32_t>(Le32(dib + 4)));
    const auto height = static_cast<int64_t>(static_cast<int32_t>(Le32(dib + 8)));
    const int bits = dib[14] | (dib[15] << 8);
    const DWORD colors = Le32(dib + 32);
    if (width <= 0 || height <= 0 || colors > 256)
        return 0;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes.
    const int64_t rowBytes = ((width * bits + 31) / 32) * 4;
    return static_cast<size_t>(40 + int64_t{colors} * 4 + rowBytes * height);
}

} // namespace

// Checks the header, the sizes and the memory before it writes anything; the four output values
// are set only on success.
HGLOBAL MakeFrameThumbnail(const void* dibBytes, size_t size, int16_t* width, int16_t* rowBytes, int16_t* height,
                           int16_t* depth)
{
    const auto* dib = static_cast<const BYTE*>(dibBytes);
    if (dib == nullptr || size < 40)
        return nullptr;
    const int bits = dib[14] | (dib[15] << 8);
    if (bits != 8 && bits != 16 && bits != 24)
        return nullptr;
    const int w = static_cast<int16_t>(Le32(dib + 4));
    const int h = static_cast<int16_t>(Le32(dib + 8));
    if (w <= 0 || h <= 0)
        return nullptr;
    // The longer side becomes 96, the other keeps the aspect; a side that
    // would round down to nothing keeps one pixel.
    int outWidth = w, outHeight = h;
    // A 320 by 240 frame becomes 96 by 72, since 240 * 96 / 320 is 72. A square one takes the
    // second branch and becomes 96 by 96. At 1000 by 5 the height would come out as 0 and is
    // raised to 1.
    if (w > kMovieThumbnailSide || h > kMovieThumbnailSide) {
        if (h < w) {
            outWidth = kMovieThumbnailSide;
            outHeight = h * kMovieThumbnailSide / w;
        } else {
            outHeight = kMovieThumbnailSide;
            outWidth = w * kMovieThumbnailSide / h;
        }
        outWidth = outWidth < 1 ? 1 : outWidth;
        outHeight = outHeight < 1 ? 1 : outHeight;
    }
    // Steps through the source in 1/256 pixel. From 320 to 96 columns the step is 853, about 3.33
    // pixels. The division rounds down, so the last sampled column stays inside the row.
    const int stepX = w * 256 / outWidth;
    const int stepY = h * 256 / outHeight;

    const int bytesPerPixel = bits / 8;
    const size_t sourceRowBytes = static_cast<size_t>((bytesPerPixel * w + 3) & ~3);
    size_t tableEntries = 0;
    if (bits == 8) {
        tableEntries = Le32(dib + 32);
        // A colour count of zero in an 8-bit header stands for the full table of 256.
        if (tableEntries == 0)
            tableEntries = 256;
        if (tableEntries > 256)
            return nullptr;
    }
    const size_t pixelsAt = 40 + tableEntries * 4;
    // The first test must come first: it keeps size - pixelsAt from wrapping round to a huge
    // number.
    if (pixelsAt > size || sourceRowBytes * static_cast<size_t>(h) > size - pixelsAt)
        return nullptr;
    const BYTE* table = dib + 40;
    const BYTE* pixels = dib + pixelsAt;

    // Output rows carry no padding, unlike the source rows: 96 pixels take exactly 288 bytes.
    const size_t outRowBytes = static_cast<size_t>(outWidth) * 3;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, outRowBytes * static_cast<size_t>(outHeight));
    auto* out = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (out == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    // The last row stored is the top of the picture.
    int sourceRow = h - 1;
    int rowAccumulator = 0;
    for (int y = 0; y < outHeight; ++y) {
        const BYTE* row = pixels + sourceRowBytes * static_cast<size_t>(sourceRow);
        BYTE* to = out + outRowBytes * static_cast<size_t>(y);
        int column = 0;
        int columnAccumulator = 0;
        for (int x = 0; x < outWidth; ++x, to += 3) {
            const BYTE* p = row + static_cast<size_t>(column) * static_cast<size_t>(bytesPerPixel);
            if (bits == 24) {
                // A DIB stores blue first; the output wants red first.
                to[0] = p[2];
                to[1] = p[1];
                to[2] = p[0];
            } else if (bits == 16) {
                const int v = p[0] | (p[1] << 8);
                // Widens 5 bits to 8 so that 31 becomes 255 and 16 becomes 131.
                to[0] = static_cast<BYTE>(((v >> 10) & 31) * 255 / 31);
                to[1] = static_cast<BYTE>(((v >> 5) & 31) * 255 / 31);
                to[2] = static_cast<BYTE>((v & 31) * 255 / 31);
            } else {
                // Indexes past a short table read as black.
                const size_t index = p[0];
                const BYTE* c = index < tableEntries ? table + index * 4 : nullptr;
                to[0] = c != nullptr ? c[2] : 0;
                to[1] = c != nullptr ? c[1] : 0;
                to[2] = c != nullptr ? c[0] : 0;
            }
            // The whole part of the sum moves the column and the fraction is carried on. With a
            // step of 853 the first move is 3 columns with 85 left over, so the rounding does not
            // pile up.
            columnAccumulator += stepX;
            column += columnAccumulator >> 8;
            columnAccumulator &= 0xff;
        }
        rowAccumulator += stepY;
        sourceRow -= rowAccumulator >> 8;
        rowAccumulator &= 0xff;
        // With an unreduced height the step is exactly one row, and the move after the last output
        // row reaches -1; this holds it at 0.
        if (sourceRow < 0)
            sourceRow = 0;
    }
    GlobalUnlock(block);
    *width = static_cast<int16_t>(outWidth);
    *rowBytes = static_cast<int16_t>(outRowBytes);
    *height = static_cast<int16_t>(outHeight);
    *depth = 24;
    return block;
}

// Null puts the print engine's calls back. An installed table may leave a call null, and PrintCell
// then skips that output.
void SetMoviePrintCalls(const MoviePrintCalls* calls) { g_printCalls = calls != nullptr ? *calls : kEnginePrintCalls; }

MovieFileEntry::MovieFileEntry() { SetKind(kEntryKindMovie); }
MovieFileEntry::MovieFileEntry(const char* path) : MovieFileEntry() { SetFileName(path); }

// Opening is the whole test: the file is released at once and nothing of it is kept.
int MovieFileEntry::IdentifyFile()
{
    if (!IsAviFileLibraryLoaded())
        return 0;
    const AviFileCalls& avi = AviCalls();
    PAVIFILE file = nullptr;
    if (avi.fileOpen(&file, GetPathText(), 0, nullptr) != AVIERR_OK)
        return 0;
    if (file != nullptr)
        avi.fileRelease(file);
    return 1;
}

// Each thing opened is closed in reverse order on every path. The caller owns the returned block.
HGLOBAL MovieFileEntry::GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    // A sound has no picture.
    if (HasWaveExtension(GetPathText()) || !IsAviFileLibraryLoaded())
        return nullptr;
    const AviFileCalls& avi = AviCalls();
    PAVIFILE file = nullptr;
    if (avi.fileOpen(&file, GetPathText(), 0, nullptr) != AVIERR_OK)
        return nullptr;
    PAVISTREAM stream = nullptr;
    if (avi.fileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
        avi.fileRelease(file);
        return nullptr;
    }
    HGLOBAL thumbnail = nullptr;
    PGETFRAME frames = avi.getFrameOpen(stream, nullptr);
    if (frames != nullptr) {
        // The frame's memory belongs to the get-frame object, so the thumbnail has to be made
        // before getFrameClose.
        if (const auto* dib = static_cast<const BYTE*>(avi.getFrame(frames, 0)))
            thumbnail = MakeFrameThumbnail(dib, PackedDibBytes(dib), width, rowBytes, height, depth);
        avi.getFrameClose(frames);
    }
    avi.streamRelease(stream);
    avi.fileRelease(file);
    return thumbnail;
}

void MovieFileEntry::DrawEntryPlaceholder(ImageWindowRecord* display, RECT* rect)
{
    if (display == nullptr || rect == nullptr)
        return;
    HDC dc = display->dc;
    // Only a DC obtained here is released at the end; one that came with the display stays the
    // caller's.
    const bool ownDc = dc == nullptr;
    if (ownDc)
        dc = GetDC(display->window);
    if (dc == nullptr)
        return;
    const int id = GetKind() == kEntryKindSound ? kSoundIconBitmap : kMovieIconBitmap;
    if (HBITMAP bitmap = LoadBitmapFromLibrary(MAKEINTRESOURCE(id))) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            StretchBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, memory, 0, 0,
                       kMediaIconSide, kMediaIconSide, SRCCOPY);
            // The old bitmap goes back first, because a bitmap still selected into a DC cannot be
            // deleted.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        DeleteObject(bitmap);
    }
    if (ownDc)
        ReleaseDC(display->window, dc);
}

void MovieFileEntry::PrintCell(const RECT& cell)
{
    RECT fitted = cell;
    FittedThumbnailInfo info;
    // Zero means a thumbnail was fitted. Its pixels must last through the print call, so
    // FreeFittedThumbnail comes after it. The position is taken from the cell, not from the
    // rectangle handed to FitThumbnail.
    if (FitThumbnail(&fitted, &info) == 0) {
        if (g_printCalls.printThumbnail != nullptr)
            g_printCalls.printThumbnail(info, cell.left, cell.top);
        FreeFittedThumbnail();
        return;
    }
    const LONG cellWidth = cell.right - cell.left;
    const LONG cellHeight = cell.bottom - cell.top;
    // A cell 100 wide gets the icon at 64, 18 in from the left, with divisor 1. A cell 50 wide
    // gets it at 32, 9 in, with divisor 2.
    const int size = cellWidth >= kMediaIconSide ? kMediaIconSide : kMediaIconSide / 2;
    const int x = static_cast<int>(cell.left + (cellWidth - size) / 2);
    const int y = static_cast<int>(cell.top + (cellHeight - size) / 2);
    const int id = GetKind() == kEntryKindSound ? kSoundIconBitmap : kMovieIconBitmap;
    if (g_printCalls.printBitmapResource != nullptr)
        g_printCalls.printBitmapResource(id, x, y, kMediaIconSide / size);
}

void MovieFileEntry::PrintEntryInBox(const RECT& box, int) { PrintCell(box); }

SoundFileEntry::SoundFileEntry() { SetKind(kEntryKindSound); }
SoundFileEntry::SoundFileEntry(const char* path) : SoundFileEntry() { SetFileName(path); }

int SoundFileEntry::IdentifyFile()
{
    // The name is tested first, so a file with another extension is refused without being opened.
    if (!HasWaveExtension(GetPathText()))
        return 0;
    return MovieFileEntry::IdentifyFile();
}

namespace {

// The caller owns the entry it gets. Null means the file was refused or memory ran out.
template <typename Entry>
MediaFile* MakeIfOpenable(const char* path)
{
    auto* entry = new (std::nothrow) Entry(path);
    if (entry != nullptr && entry->IdentifyFile() != 1) {
        delete entry;
        entry = nullptr;
    }
    return entry;
}

} // namespace

MediaFile* MakeSoundEntryForPath(const char* path) { return MakeIfOpenable<SoundFileEntry>(path); }
// A ".wav" file that opens passes here too, so a caller that tells the kinds apart has to try
// MakeSoundEntryForPath first.
MediaFile* MakeMovieEntryForPath(const char* path) { return MakeIfOpenable<MovieFileEntry>(path); }
