#include "tools/SelectionByColour.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "model/SelectionMaskCommands.h"
#include "operations/filters/GaussianBlur.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/SelectionShapeRaster.h"
#include "tools/SelectionWorkMask.h"

namespace {

// Classes of the work mask after the edge classification.
constexpr uint8_t kUnselected = 0;
constexpr uint8_t kInterior = 2;
constexpr uint8_t kEdge = 3;

struct CommandMaps {
    int mode;
    uint8_t mark[4];  // class -> bits a pixel of the class marks its colour with
    uint8_t flag;
    uint8_t flood[4]; // class -> bits kept when the colour is marked with them
};

constexpr CommandMaps kGrow{kCombineAdd, {0, 0, 3, 3}, 3, {1, 1, 2, 3}};
constexpr CommandMaps kTrim{kCombineSubtract, {0, 0, 0, 3}, 3, {0, 0, 1, 3}};
constexpr CommandMaps kSimilar{kCombineNew, {0, 0, 2, 2}, 2, {2, 2, 2, 2}};

struct ColourSelection {
    const CommandMaps* maps = nullptr;
    int width = 0;
    int code = 0; // the low four bits of the channel code
    std::vector<uint8_t> buckets;   // flags by colour bucket
    std::vector<uint16_t> rowBuckets; // the buckets of one row
    std::vector<uint8_t> rgb;         // a row of four-channel pixels as red, green, blue
    // An indexed picture's pixels are entry numbers: their colours are the
    // entries' colours, bucketed as red, green and blue are.
    const ImagePalette* palette = nullptr;
};

bool g_failNextColourSelection = false;

bool IsRgbView(int code) { return code == 7 || code == 15; }

uint16_t RgbBucket(const uint8_t* rgb)
{
    return static_cast<uint16_t>(((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3));
}

// The colour buckets of a plane row: 5 bits of red, green and blue, or the
// single channel's top 5 bits.
const uint16_t* BucketsOfRow(ColourSelection& s, int row)
{
    const uint8_t* pixels = ReadSelectionPixelRow(row);
    if (pixels == nullptr)
        return nullptr;
    const int bytes = SelectionPixelBytes();
    uint16_t* out = s.rowBuckets.data();
    if (IsRgbView(s.code)) {
        const uint8_t* rgb = pixels + 1;
        int step = bytes;
        if (s.code == 15) {
            ConvertCmykPixelsToRgb(pixels + 1, bytes, s.rgb.data(), 3, s.width);
            rgb = s.rgb.data();
            step = 3;
        }
        for (int x = 0; x < s.width; ++x, rgb += step)
            out[x] = RgbBucket(rgb);
    } else if (s.palette != nullptr) {
        for (int x = 0; x < s.width; ++x)
            out[x] = RgbBucket(s.palette->entries[pixels[bytes * x + 1]]);
    } else {
        const int at = bytes > 1 ? 1 : 0;
        for (int x = 0; x < s.width; ++x)
            out[x] = static_cast<uint16_t>(pixels[bytes * x + at] >> 3);
    }
    return out;
}

// Writes the classes of the selection rectangle into the work mask: 0
// unselected, 3 a selected pixel on the rectangle's border or with an
// unselected pixel among its eight neighbours, 2 any other selected pixel.
int16_t ClassifySelectionEdges(const ShortRect& r)
{
    const int width = r.right - r.left;
    std::vector<uint8_t> rows(3 * static_cast<size_t>(width));
    uint8_t* above = rows.data();
    uint8_t* here = above + width;
    uint8_t* below = here + width;
    auto loadMask = [&](int y, uint8_t* into) {
        const uint8_t* pixels = ReadSelectionPixelRow(y);
        if (pixels == nullptr)
            return false;
        const int bytes = SelectionPixelBytes();
        for (int x = 0; x < width; ++x)
            into[x] = pixels[bytes * (r.left + x)] != 0 ? 1 : 0;
        return true;
    };
    if (!loadMask(r.top, here))
        return kStatusOutOfMemory;
    for (int y = r.top; y < r.bottom; ++y) {
        if (y + 1 < r.bottom && !loadMask(y + 1, below))
            return kStatusOutOfMemory;
        uint8_t* work = ReadSelectionWorkRow(y);
        if (work == nullptr)
            return kStatusOutOfMemory;
        const bool borderRow = y == r.top || y == r.bottom - 1;
        for (int x = 0; x < width; ++x) {
            uint8_t c = kUnselected;
            if (here[x] != 0) {
                if (borderRow || x == 0 || x == width - 1)
                    c = kEdge;
                else
                    c = (above[x - 1] & above[x] & above[x + 1] & here[x - 1] & here[x + 1] & below[x - 1] &
                         below[x] & below[x + 1]) != 0
                            ? kInterior
                            : kEdge;
            }
            work[r.left + x] = c;
        }
        if (WriteSelectionWorkRow() != 0)
            return kStatusOutOfMemory;
        std::swap(above, here);
        std::swap(here, below);
    }
    return 0;
}

int16_t MarkSelectionColours(ColourSelection& s, const ShortRect& r)
{
    for (int y = r.top; y < r.bottom; ++y) {
        const uint16_t* buckets = BucketsOfRow(s, y);
        const uint8_t* work = buckets != nullptr ? ReadSelectionWorkRow(y) : nullptr;
        if (work == nullptr)
            return kStatusOutOfMemory;
        for (int x = r.left; x < r.right; ++x)
            s.buckets[buckets[x]] |= static_cast<uint8_t>(s.maps->mark[work[x] & 3] & s.maps->flag);
    }
    return 0;
}

// On the fill's first visit of a row: every class becomes the bits its
// colour was marked with that the class keeps; later visits read it back.
uint8_t* ClassifyColourRow(int row, void* context)
{
    auto& s = *static_cast<ColourSelection*>(context);
    uint8_t* flags = SelectionRowFlags();
    if (flags == nullptr)
        return nullptr;
    if (flags[row + 1] != 0)
        return ReadSelectionWorkRow(row);
    const uint16_t* buckets = BucketsOfRow(s, row);
    uint8_t* work = buckets != nullptr ? ReadSelectionWorkRow(row) : nullptr;
    if (work == nullptr)
        return nullptr;
    const ShortRect r = GetWorkRectangle();
    for (int x = r.left; x < r.right; ++x)
        work[x] = static_cast<uint8_t>(s.buckets[buckets[x]] & s.maps->flood[work[x] & 3]);
    if (WriteSelectionWorkRow() != 0)
        return nullptr;
    flags[row + 1] = 1;
    return work;
}

// Floods from every edge pixel in turn. A fill only ever turns edge pixels
// into filled ones, so the search goes on from the row of the last seed.
int16_t FloodFromSelectionEdges(ColourSelection& s, const ShortRect& selection)
{
    const int width = GetSelectionWorkPlaneWidth(), height = GetSelectionWorkPlaneHeight();
    SetWorkRectangle(s.maps->mode == kCombineAdd
                         ? ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height))
                         : selection);
    const ShortRect window = GetWorkRectangle();
    int y = selection.top, x = selection.left;
    while (y < selection.bottom) {
        const uint8_t* work = ReadSelectionWorkRow(y);
        if (work == nullptr)
            break; // no row for the search: the flood ends
        while (x < selection.right && work[x] != kEdge)
            ++x;
        if (x == selection.right) {
            ++y;
            x = selection.left;
            continue;
        }
        const int16_t status = SeedFillSpans(ClassifyColourRow, SelectionWorkRowWriter, &s,
                                             ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)), window,
                                             1, kInterior);
        if (status != 0)
            return status;
        ++x;
    }
    // Filled pixels become the region; rows the flood never reached hold
    // only their classes and add or remove nothing.
    const uint8_t* flags = SelectionRowFlags();
    for (int row = window.top; row < window.bottom; ++row) {
        uint8_t* work = ReadSelectionWorkRow(row);
        if (work == nullptr || flags == nullptr)
            return kStatusOutOfMemory;
        const bool visited = flags[row + 1] != 0;
        for (int x = window.left; x < window.right; ++x)
            work[x] = visited && work[x] == kInterior ? 255 : 0;
        if (WriteSelectionWorkRow() != 0)
            return kStatusOutOfMemory;
    }
    return CombineWorkMask(s.maps->mode);
}

int16_t SelectMarkedColours(ColourSelection& s)
{
    const int height = GetSelectionWorkPlaneHeight();
    SetWorkRectangle(ShortRect(0, 0, static_cast<int16_t>(s.width), static_cast<int16_t>(height)));
    for (int y = 0; y < height; ++y) {
        const uint16_t* buckets = BucketsOfRow(s, y);
        uint8_t* work = buckets != nullptr ? ReadSelectionWorkRow(y) : nullptr;
        if (work == nullptr)
            return kStatusOutOfMemory;
        for (int x = 0; x < s.width; ++x)
            work[x] = (s.buckets[buckets[x]] & s.maps->flag) != 0 ? 255 : 0;
        if (WriteSelectionWorkRow() != 0)
            return kStatusOutOfMemory;
        if ((y & 63) == 0)
            UpdateProgress(kProgressUpdate, static_cast<int16_t>(50 + 50 * y / height));
    }
    return CombineWorkMask(kCombineNew);
}

int16_t RunColourSelection(const ImageDescriptorRecord& image, ImagePlaneDescriptor& plane, uint16_t channelCode,
                           const CommandMaps& maps)
{
    ImagePlaneDescriptor work = plane;
    if (SetUpSelectionWork(&work, channelCode, 0) != 0)
        return kStatusOutOfMemory;
    ColourSelection s;
    s.maps = &maps;
    s.width = plane.width;
    s.code = channelCode & 0x0F;
    if (image.type == kImageTypeIndexed && s.code == 1 && SelectionPixelBytes() == 2)
        s.palette = &image.palette;
    int16_t status = 0;
    if (g_failNextColourSelection) {
        g_failNextColourSelection = false;
        EndSelectionWork();
        return kStatusOutOfMemory;
    }
    try {
        s.buckets.assign(IsRgbView(s.code) || s.palette != nullptr ? 32768 : 256, 0);
        s.rowBuckets.resize(static_cast<size_t>(s.width));
        if (s.code == 15)
            s.rgb.resize(3 * static_cast<size_t>(s.width));
    } catch (const std::bad_alloc&) {
        status = kStatusOutOfMemory;
    }
    const ShortRect selection = GetWorkRectangle();
    if (status == 0 && selection.right > selection.left && selection.bottom > selection.top) {
        status = ClassifySelectionEdges(selection);
        if (status == 0)
            status = MarkSelectionColours(s, selection);
        UpdateProgress(kProgressUpdate, 50);
        if (status == 0)
            status = maps.mode == kCombineNew ? SelectMarkedColours(s) : FloodFromSelectionEdges(s, selection);
    }
    EndSelectionWork();
    return status;
}

} // namespace

void FailNextColourSelectionForTesting() { g_failNextColourSelection = true; }

int16_t SelectByOutlineColors(ImageDescriptorRecord* image, uint16_t channelCode, int16_t command)
{
    if (image == nullptr)
        return 0;
    const CommandMaps& maps = command == kSelectGrowCommand ? kGrow : command == kSelectTrimCommand ? kTrim : kSimilar;
    ImagePlaneDescriptor& plane = image->planes[0];
    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(kColourSelectionProgressText);
    int16_t status = RunColourSelection(*image, plane, channelCode, maps);
    if (status == 0 && command == kSelectTrimCommand) {
        if (GetSelectionBuildSmooth() != 0)
            status = SmoothSelectionMask(&plane);
        const int feather = GetSelectionBuildFeather();
        if (status == 0 && feather > 0) {
            SetProgressTextById(kFeatherProgressText);
            status = GaussianBlurArea(&plane, 0x80, plane.selection, feather);
        }
    }
    UpdateProgress(kProgressEnd, 0);
    if (status == 0)
        status = ApplySelectionMaskCommand(image, 0, kRecomputeSelectionBoundsCommand);
    return status;
}
