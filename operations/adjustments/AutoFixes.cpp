/*
 * Crops a picture to its marked pixels, turns it upright, remaps its tones and colours, and
 * softens or sharpens it, one call per fix. Trim and straighten let the analysis feed marked
 * pixels to a visitor, and act on the box or row edges it gathered once the scan is over. Levels,
 * soften and sharpen hand a parameter block to RunRegisteredFix, which takes back a run that was
 * cancelled or changed nothing. Colour runs two tile passes, the first to count and the second to
 * map, and both reach their ColorPass through g_colorPass, so the maps must be built between them.
 */
#include "operations/adjustments/AutoFixes.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "model/HsbColor.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/CallbackTileOperation.h"
#include "operations/adjustments/AutoFixAnalysis.h"
#include "operations/adjustments/SkewEstimate.h"
#include "operations/geometry/ImageSizeCommand.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/panels/EffectPanels.h"
#include "platform/framework/WinApp.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Both sides of the selection must exceed this: 101 x 101 is softened, 100 x 400 is not.
constexpr int kSofteningMinimumSide = 100;
constexpr int16_t kSoftenAmount = -20;
constexpr int16_t kSharpenAmount = 50;
constexpr int16_t kFilterKind = 3;
constexpr int32_t kSoftenMode = 1;
constexpr int32_t kSharpenMode = 0;
constexpr int kHueSector = 60;
constexpr uint16_t kFixRunFlags = kOperationSaveUndo | kOperationShowProgress;

uint8_t ViewCode(const ImageWindowRecord* window) { return static_cast<uint8_t>(window->viewMask & 0xFF); }

// A currentPlane of 2 picks the second plane; any other value falls back to the base plane.
ImagePlaneDescriptor& CurrentPlane(ImageDescriptorRecord* image)
{
    return image->planes[image->currentPlane == 2 ? 1 : 0];
}

// Must follow a change of the image's size, since the zoomed size is derived from it. A zoom term
// of zero or less counts as 1, which also keeps the division valid. Multiplying first keeps the
// fraction: width 1000 at 2/3 gives 666, where 2/3 taken first would give 0.
void ZoomToImageSize(ImageWindowRecord* window)
{
    const int32_t numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int32_t denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    window->zoomedWidth = int32_t{window->image->width} * numerator / denominator;
    window->zoomedHeight = int32_t{window->image->height} * numerator / denominator;
}

// Silent during a fix-all run, where a message box would hold up the remaining steps.
void ShowFixMessage(unsigned id)
{
    if (!IsAutoFixAllRunning())
        AfxMessageBox(id, MB_OK);
}

// Runs the operation registered under `command` on the rectangle of the
// image's current plane (null: its selection rectangle) with the parameter
// block. 1 when no operation is registered; kAutoFixChangedNothing when the run
// left every pixel as it was (its undo version dropped again); else the
// run's status.
int16_t RunRegisteredFix(int32_t command, ImageDescriptorRecord* image, const void* block, const ShortRect* rect,
                         bool* found)
{
    // Missing services and an unregistered command end alike, with found false. A caller that must
    // tell this from a failed run has to look at found, because the 1 alone does not say which it
    // was.
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* object = services != nullptr ? services->FindCommandObject(command, &second) : nullptr;
    *found = object != nullptr;
    if (object == nullptr)
        return 1;
    object->SetParameters(block);
    // Added to the flags the operation already has, so whatever SetParameters decided stays in
    // force.
    object->flags |= kFixRunFlags;
    object->destImage = image;
    const ImagePlaneDescriptor* plane = &CurrentPlane(image);
    // Both records are taken before the run, because the run alters the image: the handle serves
    // to take back a cancelled run, the full copy to detect one that changed nothing.
    const int16_t before = image->planes[0].tmmImage;
    const ImageDescriptorRecord recordBefore = *image;
    // Source and destination are the same plane and rectangle, so the operation works in place.
    const int16_t status = object->RunOnPlanes(plane, rect, plane, rect);
    // A cancelled fix leaves the picture as it was, not half done.
    if (status == kStatusAlreadyReported) {
        TakeBackCancelledRun(image, before);
        RefreshImageArea(nullptr);
    }
    // Asked for a successful run only; a failure keeps its own status and is not mistaken for an
    // unchanged picture.
    if (status == 0 && TakeBackRunThatChangedNothing(image, recordBefore))
        return kAutoFixChangedNothing;
    return status;
}

// ---- trim ----

struct TrimBox {
    // Starts inside out, so the first pixel needs no special case and a box no pixel reached can
    // be recognised by left lying beyond right. This relies on kNoEdge being larger than any
    // column or row.
    int left = kNoEdge, top = kNoEdge, right = 0, bottom = 0; // right and bottom: the largest x and y
};

// Visitor for MarkedPixelScan; the context must be a TrimBox that outlives the scan. Pixels (5, 9)
// and (12, 4) give left 5, top 4, right 12, bottom 9.
void GrowTrimBox(void* context, int x, int y)
{
    auto* box = static_cast<TrimBox*>(context);
    box->left = std::min(box->left, x);
    box->top = std::min(box->top, y);
    box->right = std::max(box->right, x);
    box->bottom = std::max(box->bottom, y);
}

// ---- straighten ----

struct EdgeProfiles {
    // One entry per row, indexed by y: the smallest and largest marked column. Both vectors must
    // have the same length, since the visitor checks y against the left one alone.
    std::vector<int16_t> left, right;
};

void GrowEdgeProfiles(void* context, int x, int y)
{
    auto* edges = static_cast<EdgeProfiles*>(context);
    const auto column = static_cast<int16_t>(x);
    // The profiles are sized from the current plane while the analysis scans the base plane, so a
    // row may lie outside them; it is dropped instead of written past the end.
    if (y < 0 || y >= static_cast<int>(edges->left.size()))
        return;
    edges->left[y] = std::min(edges->left[y], column);
    edges->right[y] = std::max(edges->right[y], column);
}

// ---- colour ----

// The last colours converted, by a hash of their RGB: neighbouring pixels
// of a photograph repeat their colours, and a repeat costs a look-up
// instead of the conversion.
struct ColorMemo {
    static constexpr int kBits = 12;
    uint32_t key[1 << kBits];
    uint32_t value[1 << kBits];
    // A packed RGB fills just the low 24 bits, so this key matches no colour and an unused slot
    // cannot pass for a hit. The values may stay unset, as they are read only after their key was
    // stored.
    ColorMemo() { std::fill(std::begin(key), std::end(key), 0xFFFFFFFFu); }
    // The multiplication wraps in 32 bits and the top 12 bits pick one of 4096 slots; colour 1
    // lands in slot 2531.
    static uint32_t Slot(uint32_t rgb) { return (rgb * 2654435761u) >> (32 - kBits); }
};

// Histograms of the engine's hue, saturation and value bytes, folded into
// the fix's bins afterwards: each byte stands for one bin, so counting the
// bytes counts the bins.
struct ColorPass {
    uint32_t hue[256] = {}, saturation[256] = {}, value[256] = {};
    uint8_t hueMap[256] = {}, saturationMap[256] = {}, valueMap[256] = {};
    // Colour bytes per pixel, 3 or 4, without the mask byte. It must be set before a pass runs,
    // because the tile callbacks step through the pixels by it.
    int channels = 3;
    ColorMemo memo;
};
// The tile callbacks have no context argument, so the running pass is found here. RunColorPass
// sets it, and it is null outside a pass.
ColorPass* g_colorPass = nullptr;

// The RGB of a pixel of the pass (mask byte first), packed.
inline uint32_t PixelRgb(const uint8_t* pixel, int channels)
{
    uint8_t rgb[3];
    if (channels == 4) {
        ConvertCmykPixelsToRgb(pixel + 1, 4, rgb, 3, 1);
    } else {
        rgb[0] = pixel[1];
        rgb[1] = pixel[2];
        rgb[2] = pixel[3];
    }
    // Red sits in the lowest byte: 10, 20, 30 pack to 0x1E140A. HsvOf and MapHsbTile unpack in the
    // same order.
    return rgb[0] | (uint32_t{rgb[1]} << 8) | (uint32_t{rgb[2]} << 16);
}

// The engine's hue, saturation and value bytes of a packed RGB, packed alike.
inline uint32_t HsvOf(uint32_t rgb)
{
    uint8_t h, s, v;
    RgbToHsvPixel(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), &h, &s,
                  &v);
    return h | (uint32_t{s} << 8) | (uint32_t{v} << 16);
}

// Hands each selected pixel of a tile (mask byte first) to `use` with the
// value `convert` gives for its colour, converting each colour the memo
// does not hold.
template <typename Convert, typename Use>
void ForEachSelectedColour(uint8_t* pixels, const ShortRect& tile, ColorPass& pass, Convert convert, Use use)
{
    // The memo does not know which conversion filled it. It must be emptied before a pass with
    // another convert, or a stored colour would return the earlier pass's value.
    ColorMemo& memo = pass.memo;
    const int bpp = pass.channels + 1;
    const int count = (tile.right - tile.left) * (tile.bottom - tile.top);
    for (int i = 0; i < count; ++i, pixels += bpp) {
        // Unselected pixels are neither counted nor rewritten.
        if (pixels[0] == 0)
            continue;
        const uint32_t rgb = PixelRgb(pixels, pass.channels);
        const uint32_t slot = ColorMemo::Slot(rgb);
        // The full colour is compared, so two colours sharing a slot merely evict each other; a
        // collision costs a conversion and never gives a wrong value.
        if (memo.key[slot] != rgb) {
            memo.key[slot] = rgb;
            memo.value[slot] = convert(rgb);
        }
        use(pixels, memo.value[slot]);
    }
}

void CountHsbTile(uint8_t* pixels, const ShortRect& tile, const uint8_t*)
{
    ColorPass& pass = *g_colorPass;
    ForEachSelectedColour(pixels, tile, pass, HsvOf, [&pass](uint8_t*, uint32_t hsv) {
        ++pass.hue[hsv & 0xFF];
        ++pass.saturation[(hsv >> 8) & 0xFF];
        // Needs no mask, since HsvOf leaves the top byte zero.
        ++pass.value[hsv >> 16];
    });
}

void MapHsbTile(uint8_t* pixels, const ShortRect& tile, const uint8_t*)
{
    ColorPass& pass = *g_colorPass;
    // The memo then holds the finished RGB, so a repeated colour skips the conversion to HSV, the
    // three maps and the way back.
    const auto mapped = [&pass](uint32_t rgb) {
        const uint32_t hsv = HsvOf(rgb);
        uint8_t out[3];
        HsvToRgbPixel(pass.hueMap[hsv & 0xFF], pass.saturationMap[(hsv >> 8) & 0xFF], pass.valueMap[hsv >> 16],
                      &out[0], &out[1], &out[2]);
        return out[0] | (uint32_t{out[1]} << 8) | (uint32_t{out[2]} << 16);
    };
    ForEachSelectedColour(pixels, tile, pass, mapped, [&pass](uint8_t* pixel, uint32_t rgb) {
        const uint8_t out[3] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                static_cast<uint8_t>(rgb >> 16)};
        // A four-channel pixel was read as RGB, so the result has to be turned back into inks
        // before it is stored. The mask byte in front is left alone in both cases.
        if (pass.channels == 4) {
            ConvertRgbPixelsToCmyk(out, 3, pixel + 1, 4, 1);
        } else {
            pixel[1] = out[0];
            pixel[2] = out[1];
            pixel[3] = out[2];
        }
    });
}

// The answer 0 stands for a depth the colour fix does not handle, and its callers refuse the image
// on it before anything is allocated.
int ColorChannels(const ImageDescriptorRecord* image)
{
    return image->planes[0].depth == 24 ? 3 : (image->planes[0].depth == 32 ? 4 : 0);
}

// One pass of the colour fix over the base plane's selection rectangle.
int16_t RunColorPass(ImageDescriptorRecord* image, ColorPass& pass, TileCallback callback, bool write)
{
    // The earlier pointer is put back afterwards, whatever the status, so no callback is left with
    // a pass that has gone out of scope.
    ColorPass* outer = g_colorPass;
    g_colorPass = &pass;
    CallbackTileOperation operation(true, true, callback, false, true, !write);
    const ImagePlaneDescriptor* plane = &image->planes[0];
    const int16_t status = operation.RunOnPlanes(plane, nullptr, plane, nullptr);
    g_colorPass = outer;
    return status;
}

void FoldColorCounts(const ColorPass& pass, ColorFixHistograms* out)
{
    *out = ColorFixHistograms{};
    // Counts are added, not assigned, because several bytes can share a bin: 256 bytes fall into
    // 101 percent bins. Hue goes the other way, and at least 105 of its 361 bins stay empty.
    for (int b = 0; b < 256; ++b) {
        out->hue[HueFromEngineHue(static_cast<uint8_t>(b))] += pass.hue[b];
        out->saturation[PercentFromEngineByte(static_cast<uint8_t>(b))] += pass.saturation[b];
        out->brightness[PercentFromEngineByte(static_cast<uint8_t>(b))] += pass.value[b];
    }
}

} // namespace

// ---- trim ----

int AutoTrimImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    // A picture with a selection outline is refused before anything, its selection included, is
    // touched.
    if (window == nullptr || image == nullptr || HasSelectionOutline(image))
        return 0;
    TrimBox box;
    int16_t status = 0;
    {
        // The inner scope puts the previous visitor back before the undo and crop work begins.
        MarkedPixelScan scan(GrowTrimBox, &box);
        status = AnalyseAutoFixImage(image, ScanMarkedPixels);
    }
    int result = 0;
    const ImagePlaneDescriptor& base = image->planes[0];
    // The crop takes exactly the marked pixels; an extent that is the whole
    // plane leaves nothing to take off.
    const ShortRect crop(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top),
                         static_cast<int16_t>(box.right + 1), static_cast<int16_t>(box.bottom + 1));
    // The box holds the last marked column and row, the crop rectangle ends one past them: columns
    // 5 to 12 become 5 to 13, eight wide. When nothing was marked the box is still inside out and
    // the rectangle built from it must not be used.
    const bool marked = box.left <= box.right && box.top <= box.bottom;
    const bool whole = crop.left == 0 && crop.top == 0 && crop.right == base.width && crop.bottom == base.height;
    if (status == 0 && marked && !whole) {
        // The undo call works on a copy, so a failure there leaves the image's own plane record as
        // it was.
        ImagePlaneDescriptor next = base;
        if (SaveUndoForNewSize(image, &next) == 0) {
            image->planes[0] = next;
            // CropImageForTrim is passed no rectangle; the selection carries it, so it must be set
            // first.
            image->planes[0].selection = crop;
            if (CropImageForTrim(image, ViewCode(window)) == 0) {
                // Comes after the crop, as it reads the image's new width and height.
                ZoomToImageSize(window);
                image->changed = 1;
                UpdateAllImageViews(window);
                RefreshImageArea(nullptr);
                result = 1;
            }
        }
    }
    // Reached whether or not anything was trimmed, so the picture ends up fully selected and the
    // progress display is closed on every path past the first check.
    ApplySelectionMaskCommand(image, ViewCode(window), kSelectAllCommand);
    UpdateProgress(kProgressEnd, 0);
    return result;
}

// ---- straighten ----

int AutoStraightenImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr || HasSelectionOutline(image))
        return 0;
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    const int rows = plane.height;
    EdgeProfiles edges;
    // Running out of memory counts as a fix that changed nothing; no visitor is installed yet.
    try {
        edges.left.assign(static_cast<size_t>(rows), kNoEdge);
        // The maximum in GrowEdgeProfiles needs 0 to start from, though the estimate expects
        // kNoEdge for an empty row; the loop after the scan converts the one to the other.
        edges.right.assign(static_cast<size_t>(rows), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int16_t status = 0;
    {
        MarkedPixelScan scan(GrowEdgeProfiles, &edges);
        status = AnalyseAutoFixImage(image, ScanMarkedPixels);
    }
    int result = 0;
    double slope = 0;
    if (status == 0) {
        for (int16_t& right : edges.right)
            if (right == 0)
                right = kNoEdge;
        slope = EstimateSkewSlope(edges.left.data(), edges.right.data(), rows,
                                  static_cast<int16_t>(plane.width - 1));
        // A slope of 0 means no tilt was found, and the rotation is skipped.
        if (slope != 0 && RotateImageByAngle(window, image, SkewAngleFromSlope(slope), 1) == 0) {
            image->changed = 1;
            result = 1;
        }
    }
    // A turn that failed has said so already.
    if (slope == 0)
        ShowFixMessage(kNoTiltMessage);
    ApplySelectionMaskCommand(image, ViewCode(window), kSelectAllCommand);
    UpdateProgress(kProgressEnd, 0);
    return result;
}

// ---- levels ----

bool BuildLevelsTable(const uint32_t counts[256], bool shift, bool stretch, uint8_t table[256])
{
    // Finds the lowest used level; reaching 256 means the histogram is empty.
    int lo = 0;
    while (lo < 256 && counts[lo] == 0)
        ++lo;
    if (lo == 256)
        return false;
    // Needs no lower bound, because the search above proved that some level is used.
    int hi = 255;
    while (counts[hi] == 0)
        --hi;
    // With used levels 50 to 150 the middle is 100 and the move 27, giving 77 to 177. When shift
    // and stretch are both on, level 50 becomes 0, level 150 becomes 255, and level 100 becomes
    // (127 - 77) * 255 / 100 = 127.
    const int move = 127 - (lo + hi) / 2;
    const int loShifted = lo + move, hiShifted = hi + move;
    for (int k = 0; k < 256; ++k) {
        const int v = shift ? k + move : k;
        // Holds a plain shift inside a byte: used levels 0 to 100 move by 77, and level 200 would
        // reach 277 but stays at 255.
        int out = std::clamp(v, 0, 255);
        // A selection of one level has nothing to stretch; it is only moved.
        if (stretch && hiShifted > loShifted)
            out = v < loShifted ? 0 : (v >= hiShifted ? 255 : (v - loShifted) * 255 / (hiShifted - loShifted));
        table[k] = static_cast<uint8_t>(out);
    }
    return true;
}

int AutoLevelsImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr)
        return 0;
    uint32_t counts[256];
    if (!ComputeSelectionHistogram(image, counts))
        return 0;
    const bool running = IsAutoFixAllRunning();
    const AutoFixChoices& choices = GetAutoFixChoices();
    LookupTableBlock block;
    block.kind = 1;
    // Run on its own, the fix does both steps; within a fix-all run each follows its check box.
    // With both off the table maps every level to itself.
    if (!BuildLevelsTable(counts, !running || choices.on[kFixBrightness], !running || choices.on[kFixContrast],
                          block.tables[0]))
        return 0;
    // Copied, since the run is given this rectangle while it works on the image that holds the
    // original.
    const ShortRect rect = CurrentPlane(image).selection;
    bool found = false;
    // An unregistered operation, a failure and a run that changed nothing all end here, before the
    // image is marked changed.
    if (RunRegisteredFix(kLookupTableCommand, image, &block, &rect, &found) != 0)
        return 0;
    image->changed = 1;
    RefreshImageArea(nullptr);
    return 1;
}

// ---- colour ----

void FindUsedBinRange(const uint32_t* bins, int count, int* first, int* last)
{
    *first = count - 1;
    *last = 0;
    // The presets leave first above last when no bin is used, which the map builders catch with lo
    // >= hi.
    for (int i = 0; i < count; ++i)
        if (bins[i] != 0) {
            *first = std::min(*first, i);
            *last = i;
        }
}

void BuildHueMap(const uint32_t hue[kHueBins], int16_t map[kHueBins])
{
    // Starting from the identity covers hue 360, which belongs to no sector, and the sectors
    // skipped below.
    for (int h = 0; h < kHueBins; ++h)
        map[h] = static_cast<int16_t>(h);
    for (int sector = 0; sector < 6; ++sector) {
        const int base = sector * kHueSector;
        int lo = 0, hi = 0;
        FindUsedBinRange(hue + base, kHueSector, &lo, &hi);
        // An empty sector or one with a single used hue has no width to stretch, and hi - lo would
        // be zero in the division.
        if (lo >= hi)
            continue;
        for (int h = base; h < base + kHueSector; ++h) {
            // If sector 60 to 119 uses offsets 10 to 40, hue 70 goes to 60, hue 100 to 119, and
            // hue 85 to 60 + 15 * 59 / 30 = 89. No hue leaves its sector.
            const int offset = h - base;
            map[h] = static_cast<int16_t>(offset < lo   ? base
                                          : offset < hi ? base + (offset - lo) * (kHueSector - 1) / (hi - lo)
                                                        : base + kHueSector - 1);
        }
    }
}

// With used saturations 20 to 70, 45 becomes 25 * 100 / 50 = 50. If at most one bin is used the
// map is the identity, which also avoids a division by zero.
void BuildSaturationMap(const uint32_t saturation[kPercentBins], int16_t map[kPercentBins])
{
    int lo = 0, hi = 0;
    FindUsedBinRange(saturation, kPercentBins, &lo, &hi);
    for (int s = 0; s < kPercentBins; ++s)
        map[s] = static_cast<int16_t>(lo >= hi ? s : (s < lo ? 0 : (s > hi ? 100 : (s - lo) * 100 / (hi - lo))));
}

int16_t CountColorFixHistograms(ImageDescriptorRecord* image, ColorFixHistograms* histograms)
{
    if (image == nullptr || histograms == nullptr || ColorChannels(image) == 0)
        return -1;
    // The memo and histograms come to some 36 KB, kept on the heap instead of the stack.
    auto pass = std::unique_ptr<ColorPass>(new (std::nothrow) ColorPass);
    if (!pass)
        return -1;
    pass->channels = ColorChannels(image);
    const int16_t status = RunColorPass(image, *pass, CountHsbTile, false);
    // On any other status the caller's histograms are left unwritten.
    if (status == 0)
        FoldColorCounts(*pass, histograms);
    return status;
}

int16_t AutoColorImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr || ColorChannels(image) == 0)
        return -1;
    // Two stages, one for counting and one for mapping. The depth returned here must be restored
    // at the end, so the code below has no early return.
    const int16_t depth = PushProgressStage(2);
    SetProgressTextById(kToneProgressText);
    // Counted in 32 bits: a picture has far more than 65535 pixels of one hue.
    auto pass = std::unique_ptr<ColorPass>(new (std::nothrow) ColorPass);
    auto histograms = std::unique_ptr<ColorFixHistograms>(new (std::nothrow) ColorFixHistograms);
    // A failed allocation becomes a status, so it still passes through the closing progress calls.
    int16_t status = pass && histograms ? 0 : -1;
    if (status == 0) {
        pass->channels = ColorChannels(image);
        status = RunColorPass(image, *pass, CountHsbTile, false);
    }
    if (status == 0) {
        FoldColorCounts(*pass, histograms.get());
        int16_t hueMap[kHueBins], saturationMap[kPercentBins];
        BuildHueMap(histograms->hue, hueMap);
        BuildSaturationMap(histograms->saturation, saturationMap);
        // The maps in terms of the engine's bytes: a byte goes to its bin,
        // through the map and back, as each pixel would one by one.
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            pass->hueMap[b] = EngineHueFromHue(hueMap[HueFromEngineHue(byte)]);
            pass->saturationMap[b] = EngineByteFromPercent(saturationMap[PercentFromEngineByte(byte)]);
            // Brightness is not stretched, but it takes the same trip through its percent bin and
            // back, and so is rounded to whole percents.
            pass->valueMap[b] = EngineByteFromPercent(PercentFromEngineByte(byte));
        }
        SetProgressStageDone(depth, 1);
        // The counting pass left HSV values under these colours; the mapping pass would read them
        // as finished RGB.
        pass->memo = ColorMemo{};
        // Taken before the undo save, so the comparison after the pass sees the state from before
        // the fix.
        const ImageDescriptorRecord recordBefore = *image;
        // A positive answer goes on without undo room: nothing to go back to.
        const int16_t saved = SaveUndoRegion(image, static_cast<int16_t>(kToneProgressText), ViewCode(window), 1);
        if (saved >= 0) {
            status = RunColorPass(image, *pass, MapHsbTile, true);
            // Colours already spread over their sectors map onto themselves.
            if (status == 0 && saved == 0 && TakeBackRunThatChangedNothing(image, recordBefore))
                status = kAutoFixChangedNothing;
            else
                image->changed = 1;
            if (status != 0 && status != kAutoFixChangedNothing && saved == 0) {
                // Cancelled or failed part way: back to the version saved
                // above, and the half-mapped one is dropped so that Redo
                // cannot bring it back.
                RollBackToSavedVersion(image);
                RefreshImageArea(nullptr);
            }
        } else {
            status = -1;
        }
    }
    if (status == 0)
        RefreshImageArea(nullptr);
    // Undoes the push made at the start, before the display is closed.
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    return status;
}

// ---- soften and sharpen ----

namespace {

// Soften and sharpen differ in amount and mode alone, so the shared fields are set in one place.
SharpenSoftenBlock FilterBlock(int16_t amount, int32_t mode)
{
    SharpenSoftenBlock block;
    block.kind = kFilterKind;
    block.zero = 0;
    block.amount = amount;
    block.mode = mode;
    return block;
}

} // namespace

int AutoSoftenImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr)
        return 0;
    const ShortRect rect = CurrentPlane(image).selection;
    if (rect.right - rect.left > kSofteningMinimumSide && rect.bottom - rect.top > kSofteningMinimumSide) {
        const SharpenSoftenBlock block = FilterBlock(kSoftenAmount, kSoftenMode);
        bool found = false;
        const int16_t status = RunRegisteredFix(kSharpenSoftenCommand, image, &block, &rect, &found);
        // An unregistered filter ends quietly, without the message about the selection's size.
        if (!found)
            return 0;
        if (status == 0) {
            image->changed = 1;
            RefreshImageArea(nullptr);
            return 1;
        }
        // A cancelled run and one that changed nothing also return without that message.
        if (status == kStatusAlreadyReported || status == kAutoFixChangedNothing)
            return 0;
    }
    ShowFixMessage(kSoftenTooSmallMessage);
    return 0;
}

int AutoSharpenImage(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr)
        return 0;
    // The mode the sharpen panel passes for its positive amounts.
    const SharpenSoftenBlock block = FilterBlock(kSharpenAmount, kSharpenMode);
    // The null rectangle stands for the current plane's selection rectangle. Unlike softening, no
    // minimum size applies.
    bool found = false;
    if (RunRegisteredFix(kSharpenSoftenCommand, image, &block, nullptr, &found) != 0)
        return 0;
    image->changed = 1;
    return 1;
}
