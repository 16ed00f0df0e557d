/*
 * Turns a thumbnail in memory into an 8-bit palette bitmap beside its picture. The pixels are
 * first copied to a tight RGB buffer, which the colour reduction then overwrites with palette
 * indices; header, palette and flipped rows are assembled in a second buffer and written in one
 * go. The reduction keeps its palette and working state outside this code, so it must be started,
 * run and ended in order, and the palette copied before it is freed. The entry-based call only
 * adds the preference check and the companion's name.
 */
#include "formats/ThumbnailCompanion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageOperationServices.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "model/ReductionPalette.h"
#include "platform/win/ReplacingFile.h"
#include "services/ByteOrder.h"
#include "services/FilePath.h"

namespace {

// 14 bytes of file header, 40 of information header and 256 x 4 of palette: 14 + 40 + 1024 = 1078.
constexpr uint32_t kCompanionRowsOffset = 1078;
constexpr uint32_t kCompanionInfoBytes = 40;
constexpr uint32_t kCompanionPixelsPerMetre = 3700;
// The uniform colour cube, whatever the thumbnail's colours.
constexpr uint32_t kCompanionCubePalette = 0x2000;
// Reduce 24-bit rows with error diffusion.
constexpr uint32_t kCompanionReduction = 0x3000;

// The thumbnail as tight RGB rows: 8-bit (grey) thumbnails are widened so
// that the reduction never reads past their rows.
bool CompanionRgbRows(const uint8_t* bits, int width, int rowBytes, int height, int depth, std::vector<uint8_t>* rgb)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    // A row must hold at least its own pixels, or the copy below would read past it: a 24-bit
    // thumbnail 100 pixels wide needs rowBytes of 300 or more. A negative rowBytes fails here too.
    if ((depth == 24 && rowBytes < static_cast<int>(stride)) || (depth == 8 && rowBytes < width))
        return false;
    try {
        rgb->assign(stride * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure, so no exception from this allocation
        // reaches the callers.
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        uint8_t* target = rgb->data() + stride * static_cast<size_t>(y);
        if (depth == 24) {
            std::memcpy(target, source, stride);
        } else {
            for (int x = 0; x < width; ++x)
                target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = source[x];
        }
    }
    return true;
}

} // namespace

int WriteThumbnailCompanionFile(const char* path, const void* bits, int16_t width, int16_t rowBytes, int16_t height,
                                int16_t depth)
{
    if (path == nullptr || bits == nullptr || width <= 0 || height <= 0 || (depth != 8 && depth != 24))
        return 0;
    std::vector<uint8_t> rgb;
    if (!CompanionRgbRows(static_cast<const uint8_t*>(bits), width, rowBytes, height, depth, &rgb))
        return 0;

    // Nonzero means failure for both set-up calls. Once the palette is chosen, each way out has to
    // free it, including a reduction that does not start.
    if (ChooseReductionPalette(nullptr, kCompanionCubePalette) != 0)
        return 0;
    if (BeginColorReduction(kCompanionReduction, 24, width) != 0) {
        FreeReductionPalette();
        return 0;
    }
    // A private copy, because the chosen palette is freed before the header is built. Entries
    // beyond the palette's size stay black.
    uint8_t palette[1024] = {};
    if (const uint8_t* chosen = GetReductionPalette())
        std::memcpy(palette, chosen, static_cast<size_t>(GetReductionPaletteSize()) * 4);
    const int reduced = ReduceColorsRows(rgb.data(), height, width, 0, 0,
                                         const_cast<uint8_t*>(GetReductionInverseMap()), palette);
    // Both are released before the result is looked at, so a failed reduction leaves nothing
    // behind either.
    EndColorReduction();
    FreeReductionPalette();
    if (reduced < 1)
        return 0;

    // Rows are padded to four bytes: a width of 5 gives 8, a width of 8 stays 8. With both sides
    // at most 32767 the pixel bytes stay below 2^30, so the 32-bit sums here cannot overflow.
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) & ~3u;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
    uint8_t header[kCompanionRowsOffset] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, kCompanionRowsOffset + pixelBytes);
    PutLe32(header + 10, kCompanionRowsOffset);
    PutLe32(header + 14, kCompanionInfoBytes);
    PutLe32(header + 18, static_cast<uint32_t>(width));
    PutLe32(header + 22, static_cast<uint32_t>(height));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 8);
    PutLe32(header + 34, pixelBytes);
    PutLe32(header + 38, kCompanionPixelsPerMetre);
    PutLe32(header + 42, kCompanionPixelsPerMetre);
    PutLe32(header + 46, 256);
    for (int i = 0; i < 256; ++i) {
        // The reduction palette runs red, green, blue, while the bitmap wants blue first; the
        // fourth byte stays 0.
        uint8_t* entry = header + 54 + 4 * i;
        entry[0] = palette[4 * i + 2];
        entry[1] = palette[4 * i + 1];
        entry[2] = palette[4 * i];
    }

    // The whole companion in memory, then under a temporary name that
    // takes the companion's name once it is complete: a half-written
    // companion would be taken for the thumbnail later.
    std::vector<uint8_t> contents(header, header + kCompanionRowsOffset);
    contents.resize(kCompanionRowsOffset + static_cast<size_t>(pixelBytes), 0);
    // The reduced rows hold one index a pixel at the start of the buffer;
    // the file takes them bottom row first.
    for (int i = 0; i < height; ++i)
        std::memcpy(contents.data() + kCompanionRowsOffset + static_cast<size_t>(i) * stride,
                    rgb.data() + static_cast<size_t>(height - 1 - i) * static_cast<size_t>(width),
                    static_cast<size_t>(width));
    vl::platform::ReplacingFile file;
    if (path == nullptr || !file.Begin(path))
        return 0;
    // Until the commit succeeds the contents are not under the companion's name, so a failed write
    // or commit is abandoned and reported as 0.
    if (!file.WriteAll(contents.data(), contents.size()) || !file.Commit()) {
        file.Abandon();
        return 0;
    }
    return 1;
}

int WriteThumbnailCompanion(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes, int16_t height,
                            int16_t depth)
{
    ImagingAppServices* services = GetAppServices();
    // Returning 0 here covers saving being switched off as well as a missing entry, so a caller
    // cannot tell that from a failed write.
    if (entry == nullptr || services == nullptr || services->GetSaveThumbnails() == 0)
        return 0;
    FilePath companion(entry->GetPathText());
    companion.MakeCompanionName();
    return WriteThumbnailCompanionFile(companion.GetPath(), bits, width, rowBytes, height, depth);
}
