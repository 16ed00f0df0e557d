/*
 * Builds a palette of up to 256 colours for reducing a picture, with a map from 5-5-5 RGB cells to
 * palette entries. The uniform way fills both from fixed tables and arithmetic; the adaptive way
 * counts the plane's pixels per cell, cuts the colour space into boxes, averages each box into an
 * entry and derives the map from the entries. The result lives in file-wide buffers that the
 * getters, the row expander and the copy into an image read, so a build or preparation must come
 * first, and freeing or rebuilding ends the life of pointers handed out earlier.
 */
#include "model/ReductionPalette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// 256 entries of 4 bytes: red, green, blue and a fourth byte that the colour lookups here do not
// read.
constexpr int kPaletteBytes = 1024;
// 32 x 32 x 32, one cell for each combination of the top five bits of red, green and blue.
constexpr int kCells = 32768;

// Owned here and released by FreeReductionPalette. The map can exist without the palette
// (GetInverseMapForPalette) and the palette without the map (grey and indexed images), so test
// each pointer on its own.
uint8_t* g_palette = nullptr;
uint8_t* g_inverseMap = nullptr;
uint16_t g_paletteCount = 0;

// The adaptive 256-colour palette keeps the key colours; nothing turns it
// off.
constexpr bool kReserveKeyColours = true;

// Blue is the lowest five bits, so the 32 blue cells of one red and green pair lie side by side;
// FillMapBox and InitialiseBox rely on that. The colour (200, 100, 50) has the cells 25, 12 and 6,
// giving 25 * 1024 + 12 * 32 + 6 = 25990.
inline int CellIndex(int red, int green, int blue) { return red * 1024 + green * 32 + blue; }
inline int CellOf(const uint8_t* rgb) { return CellIndex(rgb[0] >> 3, rgb[1] >> 3, rgb[2] >> 3); }

bool AllocatePalette()
{
    // A buffer already there is kept with its old contents, so callers that need a fresh one free
    // it first.
    if (g_palette == nullptr)
        g_palette = new (std::nothrow) uint8_t[kPaletteBytes];
    return g_palette != nullptr;
}

bool AllocateMap()
{
    if (g_inverseMap == nullptr)
        g_inverseMap = new (std::nothrow) uint8_t[kCells];
    return g_inverseMap != nullptr;
}

// ---- Uniform palettes ------------------------------------------------------

// The greys 17 .. 238 that the 6 x 6 x 6 cube lacks, and the cells each
// one's cross-shaped region of the map is centred on.
constexpr uint8_t kCubeGreys[10] = {17, 34, 68, 85, 119, 136, 170, 187, 221, 238};
// First cell and end cell (exclusive) of the centre. Grey 17 falls in cell 17 >> 3 = 2, inside {1,
// 3}. The arms reach one cell further each way, at the extremes to cells 0 and 30, so they stay
// inside the map.
constexpr uint8_t kGreyCells[10][2] = {{1, 3},   {3, 5},   {7, 9},   {9, 11},  {13, 15},
                                       {16, 18}, {20, 22}, {22, 24}, {26, 28}, {28, 30}};

constexpr uint8_t kSixteenColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
// Entry of each box of the 16-colour map by red, blue and green range
// (dark, middle, bright).
constexpr uint8_t kSixteenBoxes[3][3][3] = {
    {{0, 2, 10}, {4, 6, 14}, {12, 14, 14}},
    {{1, 3, 11}, {5, 8, 8}, {13, 12, 14}},
    {{9, 11, 11}, {13, 9, 11}, {13, 13, 15}},
};
// Cell limits of the dark, middle and bright ranges: 0 to 7, 8 to 23 and 24 to 31. A component of
// 128 is cell 16 and so counts as middle.
constexpr uint8_t kSixteenRanges[4] = {0, 8, 24, 32};

// Sets every cell of a box to one entry; the ends are exclusive. Each blue run is contiguous and
// takes a single memset. Later boxes overwrite earlier ones, so the order of calls decides
// overlaps.
void FillMapBox(int r0, int r1, int g0, int g1, int b0, int b1, uint8_t index)
{
    for (int r = r0; r < r1; ++r)
        for (int g = g0; g < g1; ++g)
            std::memset(g_inverseMap + CellIndex(r, g, b0), index, static_cast<size_t>(b1 - b0));
}

// Writes three bytes per entry and leaves the fourth, and the entries past 16, at the 255 that
// BuildReductionPalette put there.
void BuildSixteenColours()
{
    for (int i = 0; i < 16; ++i)
        std::memcpy(g_palette + i * 4, kSixteenColours[i], 3);
    g_paletteCount = 16;
    for (int r = 0; r < 3; ++r)
        for (int b = 0; b < 3; ++b)
            for (int g = 0; g < 3; ++g)
                FillMapBox(kSixteenRanges[r], kSixteenRanges[r + 1], kSixteenRanges[g], kSixteenRanges[g + 1],
                           kSixteenRanges[b], kSixteenRanges[b + 1], kSixteenBoxes[r][b][g]);
    // Light grey, entry 7, does not occur in kSixteenBoxes, so it gets its cells here, after the
    // loops that would otherwise overwrite them. Its component 192 is cell 24, inside 20 to 27.
    FillMapBox(20, 28, 20, 28, 20, 28, 7);
}

// Fills palette and map with an even cube of levels per channel: 216 colours for 8 bits, 125 for
// 7, 64 for 6, 27 for 5 and 8 for less. The boxes tile all 32 cells of each axis, so no map cell
// keeps its initial value.
void BuildCube(int bits)
{
    const int levels = bits == 8 ? 6 : bits == 7 ? 5 : bits == 6 ? 4 : bits == 5 ? 3 : 2;
    // Clearing to 0 matters for the single-channel ramps below, which set one byte per entry and
    // need the other two black.
    std::memset(g_palette, 0, kPaletteBytes);
    uint8_t value[6];
    uint8_t end[6];
    for (int k = 0; k < levels; ++k) {
        value[k] = static_cast<uint8_t>(k * 255 / (levels - 1));
        // The cell limit is the midpoint between this level and the next, divided by 8 and
        // rounded. With six levels, 0 and 51 meet at 25.5, and (51 + 8) >> 4 gives 3; the
        // following limits are 10, 16, 22 and 29.
        end[k] = static_cast<uint8_t>((((2 * k + 1) * 255) / (levels - 1) + 8) >> 4);
    }
    // The formula runs past the axis for the last level (35 with six levels), and the map has only
    // 32 cells per axis.
    end[levels - 1] = 32;
    int index = 0;
    // Blue changes fastest, so the entry is r * 36 + g * 6 + b for six levels, the order that
    // IsWebPalette tests as its forward one.
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b, ++index) {
                uint8_t* e = g_palette + index * 4;
                e[0] = value[r];
                e[1] = value[g];
                e[2] = value[b];
                FillMapBox(r == 0 ? 0 : end[r - 1], end[r], g == 0 ? 0 : end[g - 1], end[g], b == 0 ? 0 : end[b - 1],
                           end[b], static_cast<uint8_t>(index));
            }
    g_paletteCount = static_cast<uint16_t>(levels * levels * levels);
    if (bits != 8)
        return;
    for (int i = 0; i < 10; ++i) {
        const uint8_t grey = kCubeGreys[i];
        uint8_t* e = g_palette + (216 + i) * 4;
        e[0] = e[1] = e[2] = grey;
        // Beyond the count: ramps of the same values in blue, green and red.
        g_palette[(226 + i) * 4 + 2] = grey;
        g_palette[(236 + i) * 4 + 1] = grey;
        g_palette[(246 + i) * 4] = grey;
        const int lo = kGreyCells[i][0], hi = kGreyCells[i][1];
        const auto entry = static_cast<uint8_t>(216 + i);
        // Three overlapping boxes, each one cell longer at both ends along one axis, make the
        // cross. They replace cube entries in the map, so they have to follow the cube's own
        // boxes.
        FillMapBox(lo, hi, lo - 1, hi + 1, lo, hi, entry);
        FillMapBox(lo, hi, lo, hi, lo - 1, hi + 1, entry);
        FillMapBox(lo - 1, hi + 1, lo, hi, lo, hi, entry);
    }
    // The ramps at 226 to 255 are not counted, so the map never points to them and
    // StoreReductionPaletteInImage does not copy them; they can be reached through
    // GetReductionPalette.
    g_paletteCount = 226;
}

// ---- The histogram pass --------------------------------------------------------

// Rows read at a time stay within this many bytes.
constexpr int kBandBytes = 1 << 16;

// Hands the plane's pixels to `visit` as RGB triples, a band of rows at a
// time, with the band's first row. Planes of 1 and 8 bits are read as
// greys; four-channel planes, when `fourChannels` allows, as the RGB they
// show; other depths are not read. 0, -7001, or the answer of `visit` when
// it is negative.
template <typename Visit>
int16_t VisitPlaneColours(const ImagePlaneDescriptor* plane, Visit visit, bool fourChannels = false)
{
    if (plane == nullptr || plane->tmmImage <= 0 || plane->width <= 0 || plane->height <= 0)
        return kStatusOutOfMemory;
    const int depth = plane->depth;
    const int width = plane->width;
    // At least one row is read even when it exceeds the band size. A width of 1000 gives 65536 /
    // 3000 = 21 rows; a width of 30000 gives 0, raised to 1.
    const int rows = std::max(1, kBandBytes / (width * 3));
    if (depth == 32 && fourChannels) {
        ScopedTmmRegionBuffer buffer(plane->tmmImage, static_cast<uint32_t>(rows) * width * 3, kRegionRgbView);
        if (!buffer)
            return kStatusOutOfMemory;
        for (int top = 0; top < plane->height; top += rows) {
            const int count = std::min(rows, plane->height - top);
            buffer->requestedPlanes = 0x07;
            buffer->layout = kRegionRgbView;
            SetTmmRegionRect(buffer.get(), 0, top, width, top + count);
            if (ReadTmmRegion(buffer.get()) < 0)
                return kStatusOutOfMemory;
            const int answer = visit(buffer->data, count * width, top);
            if (answer < 0)
                return static_cast<int16_t>(answer);
        }
        return 0;
    }
    if (depth != 1 && depth != 8 && depth != 24)
        return kStatusOutOfMemory;
    const int channels = depth == 24 ? 3 : 1;
    std::vector<uint8_t> band;
    try {
        band.resize(static_cast<size_t>(rows) * width * 3);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    for (int top = 0; top < plane->height; top += rows) {
        const int count = std::min(rows, plane->height - top);
        // TmmGetPixelRect is not told which image to read, so the plane's image is selected before
        // each band, whatever `visit` did in between.
        if (TmmSelectImage(plane->tmmImage) < 0 ||
            TmmGetPixelRect(band.data(), top, 0, count, width, channels == 3 ? 0x07 : 0x01) < 0)
            return kStatusOutOfMemory;
        const int pixels = count * width;
        if (channels == 1)
            for (int i = pixels - 1; i >= 0; --i)
                band[i * 3] = band[i * 3 + 1] = band[i * 3 + 2] = band[i];
        const int answer = visit(band.data(), pixels, top);
        if (answer < 0)
            return static_cast<int16_t>(answer);
    }
    return 0;
}

// Counts the plane's pixels into their 5-5-5 cells; the number of occupied
// cells (1 to 32768), or a negative status: -7001, or -12345 when the user
// stops the pass.
int32_t CountHistogram(const ImagePlaneDescriptor* plane, uint32_t* histogram)
{
    std::fill(histogram, histogram + kCells, 0u);
    UpdateProgress(1, 0);
    SetProgressTextById(kCountingColoursText);
    // Only the callback divides by the height, and VisitPlaneColours refuses a null plane or a
    // height of 0 before calling it.
    const int height = plane != nullptr ? plane->height : 0;
    const int16_t status = VisitPlaneColours(plane, [&](const uint8_t* rgb, int pixels, int top) {
        if (UpdateProgress(3, static_cast<int16_t>(int64_t{top} * 100 / height)) == kStatusAlreadyReported)
            return static_cast<int>(kStatusAlreadyReported);
        for (int i = 0; i < pixels; ++i, rgb += 3)
            ++histogram[CellOf(rgb)];
        return 0;
    }, true);
    // Runs ahead of the status test so that the progress display is also ended when the pass
    // failed or was stopped.
    UpdateProgress(0, 0);
    if (status < 0)
        return status;
    int32_t distinct = 0;
    for (int cell = 0; cell < kCells; ++cell)
        distinct += histogram[cell] != 0 ? 1 : 0;
    return distinct > 0 ? distinct : kStatusOutOfMemory;
}

// ---- Median cut -------------------------------------------------------------

// One box over the cell ranges [first, end) of red, green and blue: its
// pixel count, the weighted sums of its cells per axis, and where and along
// which axes it could split. Counts and sums are 64-bit: the key-colour
// weights make them outgrow 32 bits on pictures of some million pixels.
struct CutBox {
    uint64_t pixels = 0;
    uint8_t first[3] = {0, 0, 0};
    uint8_t end[3] = {32, 32, 32};
    uint8_t splitAxes = 0; // bit 0 red, 1 green, 2 blue
    // The first cell of the upper half. It is set by InitialiseBox for axes that can split; for
    // the others it may hold a value copied from the box this one was cut from.
    uint8_t split[3] = {0, 0, 0};
    uint64_t weighted[3] = {0, 0, 0};
};

// Recomputes everything but the cell ranges from the histogram, so it must run after each change
// of `first` or `end`. An empty box, or one whose pixels share a single cell on each axis, ends
// with no split axes and is never cut again.
void InitialiseBox(CutBox& box, const uint32_t* histogram)
{
    // Pixel counts per cell along each axis, gathered in one pass over the box; the median search
    // and the weighted sums then need no further look at the histogram.
    uint64_t marginal[3][32] = {};
    uint64_t total = 0;
    for (int r = box.first[0]; r < box.end[0]; ++r)
        for (int g = box.first[1]; g < box.end[1]; ++g) {
            const uint32_t* line = histogram + CellIndex(r, g, 0);
            uint64_t lineSum = 0;
            for (int b = box.first[2]; b < box.end[2]; ++b) {
                lineSum += line[b];
                marginal[2][b] += line[b];
            }
            total += lineSum;
            marginal[0][r] += lineSum;
            marginal[1][g] += lineSum;
        }
    box.pixels = total;
    box.splitAxes = 0;
    const uint64_t half = total / 2;
    for (int axis = 0; axis < 3; ++axis) {
        const int first = box.first[axis], end = box.end[axis];
        box.weighted[axis] = 0;
        for (int c = first; c < end; ++c)
            box.weighted[axis] += marginal[axis][c] * static_cast<uint64_t>(c);
        // Forward from the first cell to where half the pixels are reached,
        // then backward from the last when that gives no split inside.
        uint64_t sum = 0;
        int candidate = -1;
        for (int c = first; c < end; ++c) {
            sum += marginal[axis][c];
            if (sum >= half) {
                // `sum < total` requires pixels beyond the split. Counts 4, 3, 3 reach the half,
                // 5, in the second cell and split before the third, 7 against 3. Counts 1, 1, 8
                // reach it only in the last cell, so the backward search splits there, 2 against
                // 8.
                if (c + 1 > first && c + 1 < end && sum < total)
                    candidate = c + 1;
                break;
            }
        }
        if (candidate < 0) {
            sum = 0;
            for (int c = end - 1; c >= first; --c) {
                sum += marginal[axis][c];
                if (sum >= half) {
                    if (c > first && c < end && sum < total)
                        candidate = c;
                    break;
                }
            }
        }
        if (candidate >= 0) {
            box.splitAxes = static_cast<uint8_t>(box.splitAxes | (1 << axis));
            box.split[axis] = static_cast<uint8_t>(candidate);
        }
    }
    // The longest side wins among the axes that can split.
    const int lr = box.end[0] - box.first[0], lg = box.end[1] - box.first[1], lb = box.end[2] - box.first[2];
    if ((box.splitAxes & 1) && lg <= lr && lb <= lr)
        box.splitAxes = 1;
    if ((box.splitAxes & 2) && lg >= lr && lb <= lg)
        box.splitAxes = 2;
    if ((box.splitAxes & 4) && lb >= lr)
        box.splitAxes = 4;
}

// One channel of the box's palette colour. A side one cell wide repeats its top bits in the low
// ones, so cell 31 becomes 255 and cell 16 becomes 132, and pure black and white survive. A wider
// side takes the mean: three pixels in cell 10 and one in cell 11 give (2 + 8 * 41) / 4 + 4 = 86.
uint8_t BoxComponent(const CutBox& box, int axis)
{
    if (box.end[axis] == box.first[axis] + 1) {
        const int c = box.first[axis];
        return static_cast<uint8_t>((c << 3) | (c >> 2));
    }
    if (box.pixels == 0)
        return 0;
    // The count-weighted mean of the cells' centres (8 c + 4, the points
    // the exact inverse map measures from), rounded. A mean of the cell
    // indexes times 8 alone would put every colour at the dark edge of its
    // cells, half a cell (4 levels) darker than the pixels it stands for.
    const uint64_t value = (box.pixels / 2 + 8 * box.weighted[axis]) / box.pixels + 4;
    return static_cast<uint8_t>(std::min<uint64_t>(255, value));
}

// The median cut aiming at `target` boxes; the palette takes their colours.
// 0, or -7001.
int16_t MedianCut(const uint32_t* histogram, int32_t distinct, int target)
{
    std::vector<CutBox> boxes;
    try {
        boxes.reserve(static_cast<size_t>(target));
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    // With fewer occupied cells than entries nothing needs merging: each cell becomes a box of its
    // own, and 40 cells with a target of 256 give 40 entries.
    if (distinct < target) {
        for (int cell = 0; cell < kCells; ++cell) {
            if (histogram[cell] == 0)
                continue;
            CutBox box;
            // Takes the cell number apart again, the reverse of CellIndex.
            box.first[0] = static_cast<uint8_t>(cell >> 10);
            box.first[1] = static_cast<uint8_t>((cell >> 5) & 31);
            box.first[2] = static_cast<uint8_t>(cell & 31);
            for (int axis = 0; axis < 3; ++axis)
                box.end[axis] = static_cast<uint8_t>(box.first[axis] + 1);
            InitialiseBox(box, histogram);
            boxes.push_back(box);
        }
    } else {
        boxes.emplace_back();
        InitialiseBox(boxes[0], histogram);
        while (static_cast<int>(boxes.size()) < target) {
            // The box with the most pixels among those that can split is cut next; on a tie the
            // earlier one. When none can split, the palette stays smaller than the target.
            int chosen = -1;
            for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
                if (boxes[i].splitAxes != 0 && (chosen < 0 || boxes[i].pixels > boxes[chosen].pixels))
                    chosen = i;
            if (chosen < 0)
                break;
            // The copy is taken before `lower` shrinks, since the upper half needs the old end.
            // `lower` refers into the vector, so the new box is appended only after its last use.
            CutBox upper = boxes[chosen];
            CutBox& lower = boxes[chosen];
            // More than one bit can be left when the longest side cannot split; then red comes
            // before green and green before blue.
            const int axis = (lower.splitAxes & 1) ? 0 : ((lower.splitAxes & 2) ? 1 : 2);
            lower.end[axis] = lower.split[axis];
            upper.first[axis] = upper.split[axis];
            InitialiseBox(lower, histogram);
            InitialiseBox(upper, histogram);
            boxes.push_back(upper);
        }
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            g_palette[i * 4 + axis] = BoxComponent(boxes[i], axis);
    g_paletteCount = static_cast<uint16_t>(boxes.size());
    return 0;
}

// The exact nearest-colour map of the first g_paletteCount entries.
void BuildPaletteInverseMap()
{
    uint8_t triples[256 * 3];
    for (int i = 0; i < g_paletteCount; ++i)
        std::memcpy(triples + i * 3, g_palette + i * 4, 3);
    BuildInverseColorMap(g_inverseMap, 5, triples, g_paletteCount);
}

// Expects `bits` from 3 to 8, which BuildReductionPalette ensures by clamping: the target 1 <<
// bits must not exceed the 256 entries of the palette buffer. A stop by the user keeps its own
// status; other failures of the count become kStatusOutOfMemory.
int16_t BuildAdaptive(const ImagePlaneDescriptor* plane, int bits)
{
    std::vector<uint32_t> histogram;
    try {
        histogram.resize(kCells);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    const int32_t distinct = CountHistogram(plane, histogram.data());
    if (distinct <= 0)
        return static_cast<int16_t>(distinct == kStatusAlreadyReported ? kStatusAlreadyReported : kStatusOutOfMemory);
    if (bits == 8 && kReserveKeyColours && distinct >= 272) {
        // Key colours keep a place of their own, whether the plane holds
        // them or not: black, white, mid grey, the primaries and their mixes.
        static constexpr uint8_t kKeys[15][3] = {{0, 0, 0},   {31, 31, 31}, {16, 16, 16}, {31, 0, 0},  {16, 0, 0},
                                                 {0, 31, 0},  {0, 16, 0},   {0, 0, 31},   {0, 0, 16},  {31, 31, 0},
                                                 {16, 16, 0}, {0, 31, 31},  {0, 16, 16},  {31, 0, 31}, {16, 0, 16}};
        // A quarter of the plane's pixels goes to each key cell, which draws the cuts towards it:
        // 200000 for a plane of 1000 x 800. `distinct` is not counted again, but at 272 or more
        // MedianCut takes the cutting way in any case.
        const auto weight = static_cast<uint32_t>(int32_t{plane->width} * plane->height / 4);
        for (const auto& key : kKeys) {
            uint32_t& count = histogram[CellIndex(key[0], key[1], key[2])];
            // Stops at the largest 32-bit count, as a wrapped sum would turn a heavy cell into a
            // light one.
            count = count > 0xFFFFFFFFu - weight ? 0xFFFFFFFFu : count + weight;
        }
    }
    const int16_t status = MedianCut(histogram.data(), distinct, 1 << bits);
    if (status != 0)
        return status;
    // Needs the entries and the count that MedianCut has just stored.
    BuildPaletteInverseMap();
    return 0;
}

bool IsWebComponent(uint8_t value) { return value % 51 == 0; }

bool EntryIs(const ImagePalette& palette, int index, int red, int green, int blue)
{
    const uint8_t* e = palette.entries[index];
    return e[0] == red && e[1] == green && e[2] == blue;
}

} // namespace

// Bit 0 of `method` selects the uniform colours, where 4 bits means the fixed sixteen and `plane`
// is not used; otherwise the palette is fitted to the plane. After a failure both buffers are gone
// and the count is 0, so no half-built result remains.
int16_t BuildReductionPalette(const ImagePlaneDescriptor* plane, int bits, uint32_t method)
{
    // A build replaces whatever an earlier one left.
    FreeReductionPalette();
    if (!AllocateMap() || !AllocatePalette()) {
        FreeReductionPalette();
        return kStatusOutOfMemory;
    }
    std::memset(g_inverseMap, 255, kCells);
    std::memset(g_palette, 255, kPaletteBytes);
    if (method & 1) {
        if (bits == 4)
            BuildSixteenColours();
        else
            BuildCube(bits);
        return 0;
    }
    const int16_t status = BuildAdaptive(plane, std::clamp(bits, 3, 8));
    if (status != 0) {
        FreeReductionPalette();
        return status;
    }
    return 0;
}

// Flag 0x2000 asks for the 8-bit uniform colours and wins over 0x4000, the 125-colour cube. A null
// plane without flags goes to the adaptive build, which refuses it with a status.
int16_t ChooseReductionPalette(const ImagePlaneDescriptor* plane, uint32_t flags)
{
    if (flags & 0x2000)
        return BuildReductionPalette(plane, 8, 1);
    if (flags & 0x4000)
        return BuildReductionPalette(plane, 7, 1);
    // Four-channel planes reduced on their way to a file get the uniform
    // colours.
    if (plane != nullptr && plane->depth != 1 && plane->depth != 8 && plane->depth != 24)
        return BuildReductionPalette(plane, 8, 1);
    return BuildReductionPalette(plane, 8, 0);
}

// Grey and indexed images already have their colours, so only the palette is filled and an earlier
// map is dropped. Bitmap and four-channel images return 0 and leave whatever palette exists
// untouched.
int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int colourCount, uint32_t method)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    switch (image->type) {
    case kImageTypeBitmap:
    case kImageTypeFourChannel:
        return 0;
    case kImageTypeGrey:
        FreeReductionPalette();
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i) {
            g_palette[i * 4] = g_palette[i * 4 + 1] = g_palette[i * 4 + 2] = static_cast<uint8_t>(i);
            g_palette[i * 4 + 3] = 0;
        }
        g_paletteCount = 256;
        return 0;
    case kImageTypeIndexed:
        FreeReductionPalette();
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i) {
            std::memcpy(g_palette + i * 4, image->palette.entries[i], 3);
            g_palette[i * 4 + 3] = 0;
        }
        g_paletteCount = image->palette.count > 256 ? 256 : image->palette.count;
        return 0;
    default: {
        int bits = 3;
        // Finds the smallest depth that holds the colours, between 3 and 8: 100 colours give 7
        // bits, 16 give 4, and anything above 256 stays at 8.
        while (bits < 8 && colourCount > (1 << bits))
            ++bits;
        return BuildReductionPalette(&image->planes[0], bits, method);
    }
    }
}

const uint8_t* GetReductionPalette() { return g_palette; }
const uint8_t* GetReductionInverseMap() { return g_inverseMap; }
uint16_t GetReductionPaletteSize() { return g_paletteCount; }

// Can be called repeatedly or before any build, since deleting null does nothing and the pointers
// are reset.
int16_t FreeReductionPalette()
{
    delete[] g_palette;
    delete[] g_inverseMap;
    g_palette = nullptr;
    g_inverseMap = nullptr;
    g_paletteCount = 0;
    return 0;
}

void StoreReductionPaletteInImage(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->type != kImageTypeIndexed || g_palette == nullptr)
        return;
    image->palette.count = g_paletteCount;
    for (int i = 0; i < g_paletteCount && i < 256; ++i)
        std::memcpy(image->palette.entries[i], g_palette + i * 4, 3);
}

// An existing map is returned without looking at `palette`, so a map for other colours requires
// FreeReductionPalette first. A map made here stays until then and leaves g_palette and its count
// as they were.
const uint8_t* GetInverseMapForPalette(const ImagePalette* palette)
{
    if (g_inverseMap != nullptr)
        return g_inverseMap;
    if (palette == nullptr || !AllocateMap())
        return nullptr;
    BuildInverseColorMap(g_inverseMap, 5, &palette->entries[0][0], std::min<int>(palette->count, 256));
    return g_inverseMap;
}

int NearestImagePaletteIndex(const ImageDescriptorRecord* image, const uint8_t* rgb)
{
    if (image == nullptr || rgb == nullptr || image->type != kImageTypeIndexed)
        return 0;
    int best = 0;
    // 3 * 256 * 256, above the largest possible distance of 3 * 255 * 255 = 195075, so the first
    // entry is always accepted. Equal distances keep the lower index, and an empty palette gives
    // 0.
    int32_t bestDistance = 196608;
    const int count = std::min<int>(image->palette.count, 256);
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = image->palette.entries[i];
        const int dr = e[0] - rgb[0], dg = e[1] - rgb[1], db = e[2] - rgb[2];
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Turns indexes into R, G, B, or pairs of mask and index into mask, R, G, B. Working from the last
// pixel, with mask and colour read before anything is written, lets source and destination be the
// same buffer, provided it has room for the wider pixels.
void ExpandIndexedRow(uint8_t* destination, const uint8_t* source, int count, int withMask)
{
    if (g_palette == nullptr || destination == nullptr || source == nullptr)
        return;
    const int in = withMask ? 2 : 1;
    const int out = withMask ? 4 : 3;
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t mask = withMask ? source[i * 2] : 0;
        const uint8_t* colour = g_palette + source[i * in + in - 1] * 4;
        uint8_t* d = destination + static_cast<ptrdiff_t>(i) * out;
        const uint8_t r = colour[0], g = colour[1], b = colour[2];
        if (withMask)
            *d++ = mask;
        d[0] = r;
        d[1] = g;
        d[2] = b;
    }
}

int IsWebPalette(const ImagePalette* palette)
{
    if (palette == nullptr)
        return 0;
    // The first eight entries of the cube with blue changing fastest.
    static constexpr int kSteps[8][3] = {{0, 0, 0},   {0, 0, 51},   {0, 51, 0},   {0, 51, 51},
                                         {0, 102, 0}, {0, 102, 51}, {0, 153, 0}, {0, 153, 51}};
    // Six blue steps pass for each green one, so entry 13 is green 2 * 51 = 102 with blue 51. The
    // backward positions are 255 minus these, for a cube stored from the end of the table.
    static constexpr int kForward[8] = {0, 1, 6, 7, 12, 13, 18, 19};
    static constexpr int kBackward[8] = {255, 254, 249, 248, 243, 242, 237, 236};
    bool forward = true, backward = true;
    for (int i = 0; i < 8; ++i) {
        forward = forward && EntryIs(*palette, kForward[i], kSteps[i][0], kSteps[i][1], kSteps[i][2]);
        backward = backward && EntryIs(*palette, kBackward[i], kSteps[i][0], kSteps[i][1], kSteps[i][2]);
    }
    if (forward || backward)
        return 1;
    static constexpr int kSamples[11] = {0, 1, 10, 15, 21, 31, 41, 51, 61, 71, 81};
    // Other arrangements pass when each sampled component is a multiple of 51. This is a sample
    // and not a proof: the remaining entries and the palette's count are not looked at.
    for (int index : kSamples)
        for (int c = 0; c < 3; ++c)
            if (!IsWebComponent(palette->entries[index][c]))
                return 0;
    return 1;
}

namespace {

// Collects the distinct colours while there are no more than 256.
class ColourSet {
public:
    void Add(uint32_t colour)
    {
        // Runs of one colour skip the search. The initial `last_` has bits above the 24 of a
        // colour, so it matches none, and black or white as the first pixel is still added.
        if (overflow_ || colour == last_)
            return;
        last_ = colour;
        const auto at = std::lower_bound(colours_.begin(), colours_.end(), colour);
        if (at != colours_.end() && *at == colour)
            return;
        colours_.insert(at, colour);
        // Set when the 257th colour goes in, after which the set stops growing: Count() of 257
        // means more than 256, not an exact number. The limit also keeps the sorted insertion
        // cheap.
        if (colours_.size() > 256)
            overflow_ = true;
    }
    int Count() const { return static_cast<int>(colours_.size()); }

private:
    std::vector<uint32_t> colours_;
    uint32_t last_ = 0xFFFFFFFFu;
    bool overflow_ = false;
};

} // namespace

// Reads the whole plane even when `summary` is null, which leaves only the status. Four-channel
// planes are not enabled here and give a failure. On failure `summary` is not written.
int16_t SummarisePlaneColours(const ImagePlaneDescriptor* plane, PlaneColourSummary* summary)
{
    PlaneColourSummary found;
    ColourSet colours;
    const int16_t read = VisitPlaneColours(plane, [&](const uint8_t* rgb, int pixels, int) {
        for (int i = 0; i < pixels; ++i, rgb += 3) {
            colours.Add((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]);
            // The flags are only ever cleared, so one pixel settles them for the plane: (10, 10,
            // 10) rules out black and white but leaves grey, while (10, 10, 11) rules out both.
            if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
                found.grey = found.blackAndWhite = false;
            else if (rgb[0] != 0 && rgb[0] != 255)
                found.blackAndWhite = false;
        }
        return 0;
    });
    if (read < 0)
        return read;
    found.colours = colours.Count();
    if (summary != nullptr)
        *summary = found;
    return 0;
}
