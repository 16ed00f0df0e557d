#include "tools/MagicWand.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/NeighbourhoodFilter.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/SelectionShapeRaster.h"
#include "tools/SelectionWorkMask.h"
#include "tools/ToolTypeOptions.h"

namespace {

// Tables: the single channel, then red, green and blue.
constexpr int kSingle = 0;
constexpr int kRed = 1;

// Work values of the wand's fill: 1 a pixel the tables accept, 2 filled.
constexpr uint8_t kAccepted = 1;
constexpr uint8_t kFilled = 2;
// An edge value that makes the neighbourhood pass repeat the border pixels.
constexpr uint8_t kReplicateEdges = 1;

struct WandState {
    bool setUp = false;
    MagicWandOptions options;
    uint16_t code = 0; // the low four bits of the channel code
    ShortRect selection; // the base plane's selection rectangle at set-up
    std::unique_ptr<uint8_t[]> tables; // 4 x 256
    std::unique_ptr<uint8_t[]> rgb;    // a row of four-channel pixels as red, green, blue
    uint8_t allow[256] = {};
    bool failTables = false;
    // An indexed picture's palette: its pixels are entry numbers, so the
    // tolerances weigh the entries' colours.
    bool indexed = false;
    ImagePalette palette;
};

WandState g_wand;

uint8_t* Table(int index) { return g_wand.tables.get() + 256 * index; }

void MarkRange(int table, int value, int lower, int upper)
{
    const int from = std::clamp(value - lower, 0, 255), to = std::clamp(value + upper, 0, 255);
    uint8_t* t = Table(table);
    for (int v = from; v <= to; ++v)
        t[v] = 1;
}

bool IsRgbView(uint16_t code) { return code == 7 || code == 15; }

// The row's red, green and blue, three bytes a pixel, for the RGB views.
const uint8_t* RowColours(const uint8_t* pixels, int count)
{
    if (g_wand.code == 15) {
        ConvertCmykPixelsToRgb(pixels + 1, 5, g_wand.rgb.get(), 3, count);
        return g_wand.rgb.get();
    }
    uint8_t* out = g_wand.rgb.get();
    for (int x = 0; x < count; ++x) {
        out[3 * x] = pixels[4 * x + 1];
        out[3 * x + 1] = pixels[4 * x + 2];
        out[3 * x + 2] = pixels[4 * x + 3];
    }
    return out;
}

// Classifies a row on the fill's first visit: a pixel is 1 when its mask
// value is allowed and the tables accept its colour, else 0. Later visits
// read the row back, so that what the fill wrote stays.
uint8_t* ClassifyWandRow(int row, void*)
{
    uint8_t* flags = SelectionRowFlags();
    if (flags == nullptr)
        return nullptr;
    if (flags[row + 1] != 0)
        return ReadSelectionWorkRow(row);
    const uint8_t* pixels = ReadSelectionPixelRow(row);
    if (pixels == nullptr)
        return nullptr;
    const ShortRect rect = GetWorkRectangle();
    const int bytes = SelectionPixelBytes();
    const int width = GetSelectionWorkPlaneWidth();
    const uint8_t* rgb = IsRgbView(g_wand.code) ? RowColours(pixels, width) : nullptr;
    uint8_t* p = ReadSelectionWorkRow(row);
    if (p == nullptr)
        return nullptr;
    const uint8_t* allow = g_wand.allow;
    if (rgb != nullptr) {
        const uint8_t *red = Table(kRed), *green = Table(kRed + 1), *blue = Table(kRed + 2);
        for (int x = rect.left; x < rect.right; ++x) {
            const uint8_t* c = rgb + 3 * x;
            p[x] = static_cast<uint8_t>(allow[pixels[bytes * x]] & red[c[0]] & green[c[1]] & blue[c[2]]);
        }
    } else {
        // The channel's byte follows the mask byte; a view of the mask alone
        // judges the mask byte.
        const int at = bytes > 1 ? 1 : 0;
        const uint8_t* single = Table(kSingle);
        for (int x = rect.left; x < rect.right; ++x)
            p[x] = static_cast<uint8_t>(allow[pixels[bytes * x]] & single[pixels[bytes * x + at]]);
    }
    if (WriteSelectionWorkRow() != 0)
        return nullptr;
    flags[row + 1] = 1;
    return p;
}

// Only filled pixels count: 0 and 1 become 0, 2 becomes 255.
void KeepFilled(uint8_t* row, int length)
{
    for (int i = 0; i < length; ++i)
        row[i] = row[i] == kFilled ? 255 : 0;
}

void CopyCentre(uint8_t* output, const uint8_t*, const uint8_t* current, const uint8_t*, int width)
{
    std::memcpy(output, current + 1, static_cast<size_t>(width));
}

} // namespace

void FailNextMagicWandTablesForTesting() { g_wand.failTables = true; }

const MagicWandOptions& GetMagicWandOptions() { return g_wand.options; }

int16_t SetUpMagicWand(const ImageDescriptorRecord* image, ImagePlaneDescriptor* work, uint16_t channelCode, int kind)
{
    if (g_wand.setUp)
        EndMagicWand();
    ToolTypeOptionRecord record;
    GetScaledToolTypeOptions(image, &record, kind);
    MagicWandOptions& o = g_wand.options;
    for (int c = 0; c < 3; ++c) {
        o.lower[c] = record.words[2 * c];
        o.upper[c] = record.words[2 * c + 1];
    }
    o.feather = std::max<int16_t>(0, record.words[6]);
    o.smooth = record.words[7];
    o.selectSimilar = record.words[8];
    g_wand.code = static_cast<uint16_t>(channelCode & 0x0F);
    g_wand.selection = work->selection;
    g_wand.indexed = image != nullptr && image->type == kImageTypeIndexed && g_wand.code == 1;
    if (g_wand.indexed)
        g_wand.palette = image->palette;

    int16_t status = SetUpSelectionWork(work, channelCode, 0);
    if (status != 0)
        return kStatusOutOfMemory;
    const bool fail = g_wand.failTables;
    g_wand.failTables = false;
    if (!fail) {
        g_wand.tables.reset(new (std::nothrow) uint8_t[4 * 256]());
        g_wand.rgb.reset(new (std::nothrow) uint8_t[3 * static_cast<size_t>(work->width)]);
    }
    if (!g_wand.tables || !g_wand.rgb) {
        EndMagicWand();
        return kStatusOutOfMemory;
    }
    g_wand.setUp = true;
    return 0;
}

void AddWandSeedTolerance(ShortPoint point)
{
    if (!g_wand.setUp || point.x < 0 || point.y < 0 || point.x >= GetSelectionWorkPlaneWidth() ||
        point.y >= GetSelectionWorkPlaneHeight())
        return;
    const uint8_t* pixels = ReadSelectionPixelRow(point.y);
    if (pixels == nullptr)
        return;
    const MagicWandOptions& o = g_wand.options;
    const int bytes = SelectionPixelBytes();
    const uint8_t* pixel = pixels + static_cast<size_t>(bytes) * point.x;
    if (IsRgbView(g_wand.code)) {
        uint8_t rgb[3];
        if (g_wand.code == 15)
            ConvertCmykPixelsToRgb(pixel + 1, 5, rgb, 3, 1);
        else
            std::memcpy(rgb, pixel + 1, 3);
        for (int c = 0; c < 3; ++c)
            MarkRange(kRed + c, rgb[c], o.lower[c], o.upper[c]);
    } else if (g_wand.indexed) {
        // The entry's colour widens the red, green and blue ranges; the
        // single table then takes every entry whose colour they accept.
        const uint8_t* rgb = g_wand.palette.entries[pixel[bytes > 1 ? 1 : 0]];
        for (int c = 0; c < 3; ++c)
            MarkRange(kRed + c, rgb[c], o.lower[c], o.upper[c]);
        const uint8_t *red = Table(kRed), *green = Table(kRed + 1), *blue = Table(kRed + 2);
        uint8_t* single = Table(kSingle);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = g_wand.palette.entries[i];
            single[i] = static_cast<uint8_t>(red[e[0]] & green[e[1]] & blue[e[2]]);
        }
    } else {
        MarkRange(kSingle, pixel[bytes > 1 ? 1 : 0], o.lower[0], o.upper[0]);
    }
}

int16_t GrowWandRegion(ShortPoint seed, int mode, bool* filled)
{
    *filled = false;
    if (!g_wand.setUp)
        return kStatusOutOfMemory;
    const int width = GetSelectionWorkPlaneWidth(), height = GetSelectionWorkPlaneHeight();
    const bool withinSelection = mode == kCombineSubtract || mode == kCombineIntersect;
    SetWorkRectangle(withinSelection ? g_wand.selection
                                     : ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)));
    std::memset(g_wand.allow, 1, sizeof g_wand.allow);
    // Subtraction spreads only through selected pixels.
    if (mode == kCombineSubtract)
        g_wand.allow[0] = 0;

    const ShortRect window = GetWorkRectangle();
    int16_t status =
        SeedFillSpans(ClassifyWandRow, SelectionWorkRowWriter, nullptr, seed, window, kAccepted, kFilled);
    if (status != 0)
        return status;
    ShortRect bounds;
    GetSeedFillBounds(&bounds);
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return 0;
    *filled = true;
    const int f = g_wand.options.feather;
    const ShortRect grown(static_cast<int16_t>(std::max<int>(window.left, bounds.left - f)),
                          static_cast<int16_t>(std::max<int>(window.top, bounds.top - f)),
                          static_cast<int16_t>(std::min<int>(window.right, bounds.right + f)),
                          static_cast<int16_t>(std::min<int>(window.bottom, bounds.bottom + f)));
    SetWorkRectangle(grown);

    const ImagePlaneDescriptor* plane = GetSelectionWorkPlane();
    if (plane == nullptr || SyncSelectionWorkRows() != 0)
        return kStatusOutOfMemory;
    // The pass reaches one pixel past the region, where the work mask holds
    // unfilled pixels, so that the region's own edges are smoothed; at the
    // picture's edges the border pixels are repeated instead, since the
    // picture's edge is no edge of the region.
    const ShortRect around(static_cast<int16_t>(std::max(0, grown.left - 1)),
                           static_cast<int16_t>(std::max(0, grown.top - 1)),
                           static_cast<int16_t>(std::min<int>(width, grown.right + 1)),
                           static_cast<int16_t>(std::min<int>(height, grown.bottom + 1)));
    status = RunNeighbourhoodFilter(plane->tmmImage, around, kReplicateEdges, KeepFilled,
                                    g_wand.options.smooth != 0 ? CombineFourNeighbourSmoothing : CopyCentre);
    if (status == 0)
        status = SyncSelectionWorkRows();
    if (status != 0)
        return status;
    if (f > 0) {
        SetProgressTextById(kFeatherProgressText);
        status = BlurSelectionWork(grown, f);
        if (status != 0)
            return status;
    }
    return CombineWorkMask(mode);
}

void EndMagicWand()
{
    EndSelectionWork();
    g_wand.tables.reset();
    g_wand.rgb.reset();
    g_wand.setUp = false;
}
