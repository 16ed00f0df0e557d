#include "model/ReductionPalette.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/Tmm.h"
#include "services/Status.h"

namespace {

constexpr int kPaletteBytes = 1024;
constexpr int kInverseMapBytes = 32768;
constexpr int kCubeLevels = 6;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;

uint8_t* g_palette = nullptr;
uint8_t* g_inverseMap = nullptr;
uint16_t g_paletteCount = 0;
// The colours of an exact palette as 0xRRGGBB, in entry order (which is
// increasing order); empty otherwise.
std::vector<uint32_t> g_exactColours;

bool AllocatePalette()
{
    if (g_palette == nullptr)
        g_palette = new (std::nothrow) uint8_t[kPaletteBytes];
    if (g_palette != nullptr)
        std::memset(g_palette, 0, kPaletteBytes);
    return g_palette != nullptr;
}

// The web cube, red changing slowest, and the nearest-colour map to it.
int16_t BuildCubePalette()
{
    if (!AllocatePalette())
        return kStatusOutOfMemory;
    if (g_inverseMap == nullptr)
        g_inverseMap = new (std::nothrow) uint8_t[kInverseMapBytes];
    if (g_inverseMap == nullptr)
        return kStatusOutOfMemory;
    uint8_t triples[kCubeColours * 3];
    int index = 0;
    for (int red = 0; red < kCubeLevels; ++red)
        for (int green = 0; green < kCubeLevels; ++green)
            for (int blue = 0; blue < kCubeLevels; ++blue, ++index) {
                const uint8_t rgb[3] = {static_cast<uint8_t>(red * 51), static_cast<uint8_t>(green * 51),
                                        static_cast<uint8_t>(blue * 51)};
                std::memcpy(g_palette + index * 4, rgb, 3);
                std::memcpy(triples + index * 3, rgb, 3);
            }
    BuildInverseColorMap(g_inverseMap, 5, triples, kCubeColours);
    g_paletteCount = kCubeColours;
    return 0;
}

// ---- A plane's own colours ---------------------------------------------------

constexpr int kCells = 32768;
constexpr int kExactLimit = 256;
// Rows read at a time stay within this many bytes.
constexpr int kBandBytes = 1 << 16;

inline uint32_t Packed(const uint8_t* rgb) { return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]; }
inline int CellOf(const uint8_t* rgb) { return (rgb[0] >> 3) * 1024 + (rgb[1] >> 3) * 32 + (rgb[2] >> 3); }

// Hands the plane's pixels to `visit` as RGB triples, a band of rows at a
// time. Planes of 1 and 8 bits are read as greys; other depths are not
// read. 0, or -7001.
template <typename Visit>
int16_t VisitPlaneColours(const ImagePlaneDescriptor* plane, Visit visit)
{
    if (plane == nullptr || plane->tmmImage <= 0 || plane->width <= 0 || plane->height <= 0)
        return kStatusOutOfMemory;
    const int depth = plane->depth;
    if (depth != 1 && depth != 8 && depth != 24)
        return kStatusOutOfMemory;
    const int width = plane->width;
    const int channels = depth == 24 ? 3 : 1;
    const int rows = std::max(1, kBandBytes / (width * 3));
    std::vector<uint8_t> band;
    try {
        band.resize(static_cast<size_t>(rows) * width * 3);
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    for (int top = 0; top < plane->height; top += rows) {
        const int count = std::min(rows, plane->height - top);
        if (TmmSelectImage(plane->tmmImage) < 0 ||
            TmmGetPixelRect(band.data(), top, 0, count, width, channels == 3 ? 0x07 : 0x01) < 0)
            return kStatusOutOfMemory;
        const int pixels = count * width;
        if (channels == 1)
            for (int i = pixels - 1; i >= 0; --i)
                band[i * 3] = band[i * 3 + 1] = band[i * 3 + 2] = band[i];
        visit(band.data(), pixels);
    }
    return 0;
}

// Collects the distinct colours into `colours` (sorted) while there are no
// more than kExactLimit; stops collecting, leaving kExactLimit + 1 entries,
// once there are more.
class ExactColourSet {
public:
    void Add(uint32_t colour)
    {
        if (overflow_ || colour == last_)
            return;
        last_ = colour;
        const auto at = std::lower_bound(colours_.begin(), colours_.end(), colour);
        if (at != colours_.end() && *at == colour)
            return;
        colours_.insert(at, colour);
        if (colours_.size() > static_cast<size_t>(kExactLimit))
            overflow_ = true;
    }
    bool Overflowed() const { return overflow_; }
    const std::vector<uint32_t>& Colours() const { return colours_; }

private:
    std::vector<uint32_t> colours_;
    uint32_t last_ = 0xFFFFFFFFu;
    bool overflow_ = false;
};

// One box of the median cut over the 5-5-5 histogram: its pixel count, the
// cell ranges [first, end) of red, green and blue, and where and along
// which axis it would split.
struct CutBox {
    uint32_t pixels = 0;
    uint8_t first[3] = {0, 0, 0};
    uint8_t end[3] = {32, 32, 32};
    uint8_t splitAxes = 0; // bit 0 red, 1 green, 2 blue
    uint8_t split[3] = {0, 0, 0};
    uint64_t weighted[3] = {0, 0, 0}; // sum over the box of cell index x count, per axis
};

int CellIndex(int red, int green, int blue) { return red * 1024 + green * 32 + blue; }

void InitialiseBox(CutBox& box, const uint32_t* histogram)
{
    uint64_t marginal[3][32] = {};
    uint64_t total = 0;
    for (int r = box.first[0]; r < box.end[0]; ++r)
        for (int g = box.first[1]; g < box.end[1]; ++g)
            for (int b = box.first[2]; b < box.end[2]; ++b) {
                const uint32_t n = histogram[CellIndex(r, g, b)];
                if (n == 0)
                    continue;
                total += n;
                marginal[0][r] += n;
                marginal[1][g] += n;
                marginal[2][b] += n;
            }
    box.pixels = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    box.splitAxes = 0;
    const uint64_t half = total / 2;
    for (int axis = 0; axis < 3; ++axis) {
        box.weighted[axis] = 0;
        for (int c = box.first[axis]; c < box.end[axis]; ++c)
            box.weighted[axis] += marginal[axis][c] * static_cast<uint64_t>(c);
        // Forward from the first cell to where half the pixels are reached.
        uint64_t sum = 0;
        int candidate = -1;
        for (int c = box.first[axis]; c < box.end[axis]; ++c) {
            sum += marginal[axis][c];
            if (sum >= half) {
                const int s = c + 1;
                if (s > box.first[axis] && s < box.end[axis] && sum < total)
                    candidate = s;
                break;
            }
        }
        if (candidate < 0) {
            sum = 0;
            for (int c = box.end[axis] - 1; c >= box.first[axis]; --c) {
                sum += marginal[axis][c];
                if (sum >= half) {
                    if (c > box.first[axis] && c < box.end[axis] && sum < total)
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

uint8_t BoxComponent(const CutBox& box, int axis)
{
    if (box.end[axis] == box.first[axis] + 1) {
        const int c = box.first[axis];
        return static_cast<uint8_t>((c << 3) | (c >> 2));
    }
    if (box.pixels == 0)
        return 0;
    return static_cast<uint8_t>(std::min<uint64_t>(255, (box.pixels / 2 + 8 * box.weighted[axis]) / box.pixels));
}

// The median cut aiming at `target` boxes; the palette takes their colours.
void MedianCut(const uint32_t* histogram, int distinct, int target)
{
    std::vector<CutBox> boxes;
    boxes.reserve(static_cast<size_t>(target));
    if (distinct < target) {
        for (int cell = 0; cell < kCells; ++cell) {
            if (histogram[cell] == 0)
                continue;
            CutBox box;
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
            int chosen = -1;
            for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
                if (boxes[i].splitAxes != 0 && (chosen < 0 || boxes[i].pixels > boxes[chosen].pixels))
                    chosen = i;
            if (chosen < 0)
                break;
            CutBox upper = boxes[chosen];
            CutBox& lower = boxes[chosen];
            const int axis = (lower.splitAxes & 1) ? 0 : ((lower.splitAxes & 2) ? 1 : 2);
            lower.end[axis] = lower.split[axis];
            upper.first[axis] = upper.split[axis];
            InitialiseBox(lower, histogram);
            InitialiseBox(upper, histogram);
            boxes.push_back(upper);
        }
    }
    std::memset(g_palette, 255, kPaletteBytes);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            g_palette[i * 4 + axis] = BoxComponent(boxes[i], axis);
    g_paletteCount = static_cast<uint16_t>(boxes.size());
}

// The nearest-colour map of the first g_paletteCount entries.
void BuildOwnInverseMap()
{
    uint8_t triples[256 * 3];
    for (int i = 0; i < g_paletteCount; ++i)
        std::memcpy(triples + i * 3, g_palette + i * 4, 3);
    BuildInverseColorMap(g_inverseMap, 5, triples, g_paletteCount);
}

bool IsWebComponent(uint8_t value) { return value % 51 == 0; }

bool EntryIs(const ImagePalette& palette, int index, int red, int green, int blue)
{
    const uint8_t* e = palette.entries[index];
    return e[0] == red && e[1] == green && e[2] == blue;
}

} // namespace

int16_t BuildReductionPalette(const ImagePlaneDescriptor* plane, int bits)
{
    bits = std::clamp(bits, 3, 8);
    const int target = 1 << bits;
    if (!AllocatePalette())
        return kStatusOutOfMemory;
    if (g_inverseMap == nullptr)
        g_inverseMap = new (std::nothrow) uint8_t[kInverseMapBytes];
    std::vector<uint32_t> histogram;
    try {
        histogram.assign(kCells, 0);
    } catch (const std::bad_alloc&) {
        FreeReductionPalette();
        return kStatusOutOfMemory;
    }
    if (g_inverseMap == nullptr) {
        FreeReductionPalette();
        return kStatusOutOfMemory;
    }
    ExactColourSet exact;
    const int16_t read = VisitPlaneColours(plane, [&](const uint8_t* rgb, int pixels) {
        for (int i = 0; i < pixels; ++i, rgb += 3) {
            ++histogram[CellOf(rgb)];
            exact.Add(Packed(rgb));
        }
    });
    if (read < 0) {
        FreeReductionPalette();
        return read;
    }
    g_exactColours.clear();
    const std::vector<uint32_t>& colours = exact.Colours();
    if (!exact.Overflowed() && static_cast<int>(colours.size()) <= target) {
        // Few enough colours: the palette is exactly them.
        std::memset(g_palette, 255, kPaletteBytes);
        for (size_t i = 0; i < colours.size(); ++i) {
            g_palette[i * 4] = static_cast<uint8_t>(colours[i] >> 16);
            g_palette[i * 4 + 1] = static_cast<uint8_t>(colours[i] >> 8);
            g_palette[i * 4 + 2] = static_cast<uint8_t>(colours[i]);
        }
        g_paletteCount = static_cast<uint16_t>(colours.size());
        g_exactColours = colours;
        BuildOwnInverseMap();
        return 0;
    }
    int distinct = 0;
    for (uint32_t n : histogram)
        distinct += n != 0 ? 1 : 0;
    if (bits == 8 && distinct >= 272) {
        // Key colours keep a place of their own, whether the plane holds
        // them or not: black, white, mid grey, the primaries and their mixes.
        static constexpr uint8_t kKeys[15][3] = {{0, 0, 0},   {31, 31, 31}, {16, 16, 16}, {31, 0, 0},  {16, 0, 0},
                                                 {0, 31, 0},  {0, 16, 0},   {0, 0, 31},   {0, 0, 16},  {31, 31, 0},
                                                 {16, 16, 0}, {0, 31, 31},  {0, 16, 16},  {31, 0, 31}, {16, 0, 16}};
        const uint32_t weight = static_cast<uint32_t>(int32_t{plane->width} * plane->height / 4);
        for (const auto& key : kKeys)
            histogram[CellIndex(key[0], key[1], key[2])] += weight;
    }
    MedianCut(histogram.data(), distinct, target);
    BuildOwnInverseMap();
    return 0;
}

int16_t ChooseReductionPalette(const ImagePlaneDescriptor* plane, uint32_t flags)
{
    g_exactColours.clear();
    if ((flags & 0x6000) != 0 || plane == nullptr || plane->tmmImage <= 0)
        return BuildCubePalette();
    if (plane->depth != 1 && plane->depth != 8 && plane->depth != 24)
        return BuildCubePalette();
    return BuildReductionPalette(plane, 8);
}

int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int colourCount, uint32_t method)
{
    g_exactColours.clear();
    if (image == nullptr)
        return kStatusOutOfMemory;
    switch (image->type) {
    case kImageTypeBitmap:
    case kImageTypeFourChannel:
        return 0;
    case kImageTypeGrey:
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i)
            g_palette[i * 4] = g_palette[i * 4 + 1] = g_palette[i * 4 + 2] = static_cast<uint8_t>(i);
        g_paletteCount = 256;
        return 0;
    case kImageTypeIndexed:
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i)
            std::memcpy(g_palette + i * 4, image->palette.entries[i], 3);
        g_paletteCount = image->palette.count > 256 ? 256 : image->palette.count;
        return 0;
    default: {
        if (method & 1)
            return BuildCubePalette();
        int bits = 3;
        while (bits < 8 && colourCount > (1 << bits))
            ++bits;
        return BuildReductionPalette(&image->planes[0], bits);
    }
    }
}

const uint8_t* GetReductionPalette() { return g_palette; }

bool IsReductionPaletteExact() { return g_palette != nullptr && !g_exactColours.empty(); }

int ExactReductionIndex(uint8_t red, uint8_t green, uint8_t blue)
{
    const uint32_t colour = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    const auto at = std::lower_bound(g_exactColours.begin(), g_exactColours.end(), colour);
    return at != g_exactColours.end() && *at == colour ? static_cast<int>(at - g_exactColours.begin()) : -1;
}
const uint8_t* GetReductionInverseMap() { return g_inverseMap; }
uint16_t GetReductionPaletteSize() { return g_paletteCount; }

int16_t FreeReductionPalette()
{
    delete[] g_palette;
    delete[] g_inverseMap;
    g_palette = nullptr;
    g_inverseMap = nullptr;
    g_paletteCount = 0;
    g_exactColours.clear();
    return 0;
}

int IsWebPalette(const ImagePalette* palette)
{
    if (palette == nullptr)
        return 0;
    // The first eight entries of the cube with blue changing fastest.
    static constexpr int kSteps[8][3] = {{0, 0, 0},   {0, 0, 51},   {0, 51, 0},   {0, 51, 51},
                                         {0, 102, 0}, {0, 102, 51}, {0, 153, 0}, {0, 153, 51}};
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
    for (int index : kSamples)
        for (int c = 0; c < 3; ++c)
            if (!IsWebComponent(palette->entries[index][c]))
                return 0;
    return 1;
}

int16_t SummarisePlaneColours(const ImagePlaneDescriptor* plane, PlaneColourSummary* summary)
{
    PlaneColourSummary found;
    ExactColourSet exact;
    const int16_t read = VisitPlaneColours(plane, [&](const uint8_t* rgb, int pixels) {
        for (int i = 0; i < pixels; ++i, rgb += 3) {
            exact.Add(Packed(rgb));
            if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
                found.grey = found.blackAndWhite = false;
            else if (rgb[0] != 0 && rgb[0] != 255)
                found.blackAndWhite = false;
        }
    });
    if (read < 0)
        return read;
    found.colours = static_cast<int>(exact.Colours().size());
    if (summary != nullptr)
        *summary = found;
    return 0;
}
