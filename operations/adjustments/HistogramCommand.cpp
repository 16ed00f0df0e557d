#include "operations/adjustments/HistogramCommand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/ImageViewCoreWindow.h"
#include "platform/win/Dialogs.h"
#include "services/CursorShape.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// Bits of the flag word: the options dialog runs while both are set; the
// parameter block clears the second.
constexpr uint16_t kRunWithDialog = 0x0800 | 0x0400;
constexpr uint16_t kDialogArmed = 0x0400;

constexpr RgbColor kBlack{0, 0, 0};
// Bar colours of channels 1 to 3: the channel's own colour, its complement
// for four-channel images.
constexpr RgbColor kChannelColours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr RgbColor kInkColours[3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};

// The dialog while it is up. Only one histogram dialog is open at a time.
HistogramCommand* g_dialogCommand = nullptr;
WindowRef g_dialogRef = kNoWindowRef;
bool g_dragging = false;
int16_t g_anchorLevel = 0;
int16_t g_currentLevel = 0;
ShortPoint g_lastPoint(-32768, -32768);
// 1 when the dialog was cancelled (closing it always cancels: the command
// applies nothing).
int16_t g_histogramCancelled = 1;

void RightAlign(HistogramField out, const char* text)
{
    const size_t length = std::min<size_t>(std::strlen(text), kHistogramFieldWidth);
    const size_t pad = kHistogramFieldWidth - length;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text + (std::strlen(text) - length), length);
    out[kHistogramFieldWidth] = '\0';
}

void BlankField(HistogramField out) { RightAlign(out, ""); }

uint32_t IntegerSquareRoot(uint64_t value)
{
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value)
        --root;
    while ((root + 1) * (root + 1) <= value)
        ++root;
    return static_cast<uint32_t>(root);
}

// The chart's inner rectangle: one pixel inside the item's frame.
bool ChartInterior(ShortRect* inner)
{
    ShortRect item;
    if (g_dialogRef == kNoWindowRef || GetDialogItemRect(g_dialogRef, kHistogramChartItem, &item) == 0)
        return false;
    *inner = ShortRect(static_cast<int16_t>(item.left + 1), static_cast<int16_t>(item.top + 1),
                       static_cast<int16_t>(item.right - 1), static_cast<int16_t>(item.bottom - 1));
    return true;
}

// The level under a point: -1 outside the chart, unless dragging, where
// points left of it are level 0 and right of it level 255.
int HistogramLevelAt(ShortPoint point, bool dragging)
{
    ShortRect inner;
    if (!ChartInterior(&inner))
        return -1;
    const int level = point.x - inner.left;
    if (dragging)
        return std::clamp(level, 0, kHistogramLevels - 1);
    if (!inner.ContainsPoint(point) || level < 0 || level >= kHistogramLevels)
        return -1;
    return level;
}

void SetField(int16_t id, const HistogramField text) { SetDialogItemText(g_dialogRef, id, text); }

void BlankReadouts()
{
    HistogramField blank;
    BlankField(blank);
    SetField(kHistogramLevelItem, blank);
    SetField(kHistogramPixelsItem, blank);
    SetField(kHistogramPercentItem, blank);
}

// Level or range, its pixels and their share of all pixels.
void ShowReadout(int low, int high)
{
    HistogramCommand* command = g_dialogCommand;
    if (command == nullptr)
        return;
    const uint64_t total = command->SumHistogram(0, kHistogramLevels - 1);
    if (total == 0) {
        BlankReadouts();
        return;
    }
    HistogramField text;
    FormatHistogramRange(text, low, high);
    SetField(kHistogramLevelItem, text);
    const uint64_t pixels = command->SumHistogram(low, high);
    FormatHistogramWhole(text, pixels);
    SetField(kHistogramPixelsItem, text);
    // Hovering shows the share at or below the level.
    const uint64_t share = low == high && !g_dragging ? command->SumHistogram(0, low) : pixels;
    FormatHistogramHundredths(text, share * 10000 / total);
    SetField(kHistogramPercentItem, text);
}

void ShowPointerReadout(ShortPoint point)
{
    const int level = HistogramLevelAt(point, false);
    if (level < 0)
        BlankReadouts();
    else
        ShowReadout(level, level);
}

void DrawRange(int from, int to, RgbColor background)
{
    if (g_dialogCommand != nullptr)
        g_dialogCommand->DrawHistogramColumns(std::min(from, to), std::max(from, to), background);
}

// ---- Dialog callbacks ----------------------------------------------------------

void OnChartPaint(ShortRect)
{
    if (g_dialogCommand != nullptr) {
        g_dialogCommand->RedrawHistogram();
        if (g_dragging)
            DrawRange(g_anchorLevel, g_currentLevel, kHistogramRangeBackground);
    }
}

void OnChartButtonDown(uint32_t, ShortPoint point)
{
    const int level = HistogramLevelAt(point, false);
    if (level < 0 || g_dialogCommand == nullptr)
        return;
    g_anchorLevel = g_currentLevel = static_cast<int16_t>(level);
    g_dragging = true;
    g_lastPoint = point;
    DrawRange(level, level, kHistogramRangeBackground);
    ShowReadout(level, level);
}

void OnChartButtonUp(uint32_t, ShortPoint point)
{
    if (!g_dragging)
        return;
    DrawRange(g_anchorLevel, g_currentLevel, kHistogramChartBackground);
    g_dragging = false;
    g_lastPoint = point;
    ShowPointerReadout(point);
}

void OnPointerMove(uint32_t, ShortPoint point)
{
    SetCursorShape(kCursorArrow);
    // The chart item and the dialog both pass each move on.
    if (point.x == g_lastPoint.x && point.y == g_lastPoint.y)
        return;
    g_lastPoint = point;
    if (!g_dragging) {
        ShortRect inner;
        if (ChartInterior(&inner) && inner.ContainsPoint(point))
            ShowPointerReadout(point);
        return;
    }
    const int level = HistogramLevelAt(point, true);
    if (level < 0 || level == g_currentLevel)
        return;
    // Bins that enter the range turn grey, bins that leave it white.
    const int oldLow = std::min<int>(g_anchorLevel, g_currentLevel), oldHigh = std::max<int>(g_anchorLevel, g_currentLevel);
    const int newLow = std::min<int>(g_anchorLevel, level), newHigh = std::max<int>(g_anchorLevel, level);
    if (newLow < oldLow)
        DrawRange(newLow, oldLow - 1, kHistogramRangeBackground);
    if (newHigh > oldHigh)
        DrawRange(oldHigh + 1, newHigh, kHistogramRangeBackground);
    if (oldLow < newLow)
        DrawRange(oldLow, newLow - 1, kHistogramChartBackground);
    if (oldHigh > newHigh)
        DrawRange(newHigh + 1, oldHigh, kHistogramChartBackground);
    g_currentLevel = static_cast<int16_t>(level);
    ShowReadout(newLow, newHigh);
}

void OnChannelChosen()
{
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_dialogRef, kHistogramChannelItem));
    if (g_dialogCommand != nullptr && index != nullptr)
        g_dialogCommand->SelectChannel(*index);
}

void OnHistogramCancel()
{
    const WindowRef ref = g_dialogRef;
    CloseDialogRecord(ref);
    EndPalettePreview();
    g_histogramCancelled = 1;
}

void BindHistogramItems()
{
    if (g_dialogCommand != nullptr)
        g_dialogCommand->InitDialog();
}

} // namespace

// ---- Number fields -------------------------------------------------------------

void FormatHistogramWhole(HistogramField out, uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    RightAlign(out, text);
}

void FormatHistogramHundredths(HistogramField out, uint64_t hundredths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02u", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100));
    RightAlign(out, text);
}

void FormatHistogramRange(HistogramField out, int low, int high)
{
    char text[32];
    if (low == high)
        std::snprintf(text, sizeof text, "%d", low);
    else
        std::snprintf(text, sizeof text, "%d..%d", low, high % 100000);
    RightAlign(out, text);
}

// ---- Statistics ----------------------------------------------------------------

bool ComputeHistogramStatistics(const uint32_t* counts, HistogramStatistics* out)
{
    uint64_t n = 0, s = 0;
    for (int i = 0; i < kHistogramLevels; ++i) {
        n += counts[i];
        s += static_cast<uint64_t>(i) * counts[i];
    }
    *out = HistogramStatistics{};
    if (n == 0)
        return false;
    out->count = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
    out->meanX100 = static_cast<uint16_t>((100 * s + n / 2) / n);
    const uint64_t rounded = (s + n / 2) / n;
    const uint64_t half = (n + 1) / 2;
    uint64_t running = 0;
    for (int i = 0; i < kHistogramLevels; ++i) {
        running += counts[i];
        if (running >= half) {
            out->middle = static_cast<int16_t>(i);
            break;
        }
    }
    if (n >= 2) {
        uint64_t v = 0;
        for (int j = 0; j < kHistogramLevels; ++j) {
            const int64_t d = j - static_cast<int64_t>(rounded);
            v += counts[j] * static_cast<uint64_t>(d * d);
        }
        // The root in steps of 1/64.
        const uint64_t root = IntegerSquareRoot(v / (n - 1) * 4096);
        out->deviationX100 = static_cast<uint16_t>(root * 100 / 64);
    }
    return true;
}

// ---- The command ---------------------------------------------------------------

HistogramCommand* GetOpenHistogramCommand() { return g_dialogCommand; }

HistogramCommand::HistogramCommand() { flags |= kOperationNoWriteBack | kOperationWithMaskChannel; }

HistogramCommand::~HistogramCommand()
{
    delete[] weightTable;
    if (g_dialogCommand == this)
        g_dialogCommand = nullptr;
}

void HistogramCommand::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kDialogArmed;
        return;
    }
    const auto* parameters = static_cast<const HistogramParameterBlock*>(block);
    countedType = HistogramImageType(parameters->imageWord);
    std::copy(std::begin(parameters->tables), std::end(parameters->tables), std::begin(tables));
    flags = static_cast<uint16_t>(flags & ~kDialogArmed);
}

int16_t HistogramCommand::RunOnView(ImageViewCore* view, const ShortRect* rect)
{
    SetDestination(view, rect);
    if (destImage == nullptr)
        return 1;
    if ((flags & kRunWithDialog) == kRunWithDialog)
        return OptionsDialog() != 0 ? 1 : 0;
    const int plane = std::clamp<int>(destImage->currentPlane, 1, 2) - 1;
    const int16_t status = RunOnPlanes(&destImage->planes[plane], rect, &destImage->planes[plane], rect);
    return status == 0 ? 1 : status;
}

int16_t HistogramCommand::Prepare()
{
    delete[] weightTable;
    weightTable = new (std::nothrow) uint8_t[256];
    if (weightTable == nullptr) {
        Finish();
        return 1;
    }
    weightTable[0] = 0;
    std::memset(weightTable + 1, 1, 255);
    tileSize = countedType == kImageTypeFourChannel ? 32 : 64;
    return 0;
}

void HistogramCommand::Finish()
{
    delete[] weightTable;
    weightTable = nullptr;
    // The next run from the menu shows the dialog again.
    flags |= kDialogArmed;
}

int16_t HistogramCommand::ApplyToBand(uint8_t*, const ShortRect& band, const uint8_t* pixels)
{
    const uint8_t* weight = weightTable;
    if (weight == nullptr || tables[0] == nullptr)
        return 0;
    const size_t count = static_cast<size_t>(band.right - band.left) * static_cast<size_t>(band.bottom - band.top);
    uint32_t* const luminance = tables[0];
    if (countedType == kImageTypeFourChannel) {
        uint32_t *const c = tables[1], *const m = tables[2], *const y = tables[3], *const k = tables[4];
        if (c == nullptr || m == nullptr || y == nullptr || k == nullptr)
            return 0;
        constexpr size_t kChunk = 256;
        uint8_t rgb[kChunk * 3];
        for (size_t done = 0; done < count; done += kChunk) {
            const size_t n = std::min(kChunk, count - done);
            const uint8_t* p = pixels + done * 5;
            ConvertCmykPixelsToRgb(p + 1, 5, rgb, 3, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i, p += 5) {
                const uint32_t w = weight[p[0]];
                const uint8_t* q = rgb + i * 3;
                luminance[(77u * q[0] + 150u * q[1] + 29u * q[2]) / 256] += w;
                c[p[1]] += w;
                m[p[2]] += w;
                y[p[3]] += w;
                k[p[4]] += w;
            }
        }
    } else if (countedType == kImageTypeRgb || countedType == kImageTypeRgbPlane2) {
        uint32_t *const r = tables[1], *const g = tables[2], *const b = tables[3];
        if (r == nullptr || g == nullptr || b == nullptr)
            return 0;
        const uint8_t* p = pixels;
        for (size_t i = 0; i < count; ++i, p += 4) {
            const uint32_t w = weight[p[0]];
            luminance[(77u * p[1] + 150u * p[2] + 29u * p[3]) >> 8] += w;
            r[p[1]] += w;
            g[p[2]] += w;
            b[p[3]] += w;
        }
    } else {
        const uint8_t* p = pixels;
        size_t i = 0;
        for (; i + 8 <= count; i += 8, p += 16) {
            luminance[p[1]] += weight[p[0]];
            luminance[p[3]] += weight[p[2]];
            luminance[p[5]] += weight[p[4]];
            luminance[p[7]] += weight[p[6]];
            luminance[p[9]] += weight[p[8]];
            luminance[p[11]] += weight[p[10]];
            luminance[p[13]] += weight[p[12]];
            luminance[p[15]] += weight[p[14]];
        }
        for (; i < count; ++i, p += 2)
            luminance[p[1]] += weight[p[0]];
    }
    return 0;
}

int16_t HistogramCommand::RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                      const ImagePlaneDescriptor* destination, const ShortRect* destRect)
{
    if (destination == nullptr || tables[0] == nullptr)
        return 1;
    // The bands hold what the plane holds. A floating selection lifted from
    // one channel of a colour or four-channel picture has a mask byte and
    // one value a pixel: its values are counted as such, in table 0, and
    // never read as the picture's wider pixels (which would run past the
    // band and count whatever lies beyond it).
    const int channels = std::popcount(static_cast<unsigned>(destination->planeMask & kTmmChannelBits));
    if (channels == 1 && countedType != kImageTypeGrey && countedType != kImageTypeIndexed) {
        const int16_t pictureType = countedType;
        countedType = kImageTypeGrey;
        const int16_t status = CountPlane(source, sourceRect, destination, destRect);
        countedType = pictureType;
        return status;
    }
    return CountPlane(source, sourceRect, destination, destRect);
}

int16_t HistogramCommand::CountPlane(const ImagePlaneDescriptor*, const ShortRect*,
                                     const ImagePlaneDescriptor* destination, const ShortRect* destRect)
{
    if (Prepare() != 0)
        return 1;
    const ShortRect work = destRect != nullptr ? *destRect : destination->selection;
    const int width = work.right - work.left, height = work.bottom - work.top;
    if (width <= 0 || height <= 0) {
        Finish();
        return 0;
    }
    const int side = tileSize;
    const uint8_t planes = static_cast<uint8_t>((destination->planeMask & kTmmChannelBits) | kTmmMaskPlaneBit);
    const int bytesPerPixel = std::popcount(static_cast<unsigned>(planes));
    const uint32_t bytes = static_cast<uint32_t>(side * side * bytesPerPixel);
    ScopedTmmRegionBuffer region(destination->tmmImage, bytes, RegionLayoutForDepth(destination->depth));
    if (!region) {
        Finish();
        return kStatusOutOfMemory;
    }
    region->requestedPlanes = planes;
    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    for (int top = work.top; top < work.bottom && status == 0; top += side) {
        const int bottom = std::min(top + side, static_cast<int>(work.bottom));
        if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(100 * (top - work.top) / height)) != 0) {
            status = kStatusAlreadyReported;
            break;
        }
        for (int left = work.left; left < work.right && status == 0; left += side) {
            const int right = std::min(left + side, static_cast<int>(work.right));
            SetTmmRegionRect(region.get(), left, top, right, bottom);
            status = ReadTmmRegion(region.get());
            if (status < 0)
                break;
            status = 0;
            const ShortRect band(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                                 static_cast<int16_t>(bottom));
            ApplyToBand(nullptr, band, region->data);
        }
    }
    UpdateProgress(kProgressEnd, 0);
    Finish();
    return status;
}

void HistogramCommand::SelectChannel(int16_t channel)
{
    SelectHistogramChannel(channel);
    if (channel == 0 || channel == 4)
        barColor = kBlack;
    else if (channel >= 1 && channel <= 3)
        barColor = (histogramImageType == kImageTypeFourChannel ? kInkColours : kChannelColours)[channel - 1];
    RedrawHistogram();
    statisticsValid = currentHistogram != nullptr && ComputeHistogramStatistics(currentHistogram, &statistics);
    if (histogramDialog == kNoWindowRef)
        return;
    HistogramField text;
    if (statisticsValid) {
        FormatHistogramWhole(text, statistics.count);
        SetDialogItemText(histogramDialog, kHistogramCountItem, text);
        FormatHistogramHundredths(text, statistics.meanX100);
        SetDialogItemText(histogramDialog, kHistogramMeanItem, text);
        FormatHistogramHundredths(text, statistics.deviationX100);
        SetDialogItemText(histogramDialog, kHistogramDeviationItem, text);
        FormatHistogramWhole(text, static_cast<uint64_t>(statistics.middle));
        SetDialogItemText(histogramDialog, kHistogramMiddleItem, text);
    } else {
        // Nothing selected: nothing to say.
        BlankField(text);
        for (int16_t id : {kHistogramCountItem, kHistogramMeanItem, kHistogramDeviationItem, kHistogramMiddleItem})
            SetDialogItemText(histogramDialog, id, text);
    }
    BlankField(text);
    for (int16_t id : {kHistogramLevelItem, kHistogramPixelsItem, kHistogramPercentItem})
        SetDialogItemText(histogramDialog, id, text);
}

void HistogramCommand::InitDialog()
{
    const WindowRef ref = g_dialogRef;
    histogramDialog = ref;
    histogramItemId = kHistogramChartItem;
    scaleCheckBoxId = kHistogramScaleItem;
    BindUserItem(ref, kHistogramChartItem, nullptr, OnChartPaint, OnChartButtonUp, OnChartButtonDown, nullptr,
                 OnPointerMove);
    const bool fourChannels = histogramImageType == kImageTypeFourChannel;
    const bool colour = histogramImageType == kImageTypeRgb || histogramImageType == kImageTypeIndexed ||
                        histogramImageType == kImageTypeRgbPlane2;
    const int16_t first = fourChannels ? kHistogramFourChannelNames : kHistogramRgbChannelNames;
    const int16_t last = fourChannels ? static_cast<int16_t>(first + 4)
                         : colour     ? static_cast<int16_t>(first + 3)
                                      : first;
    BindComboBoxStringRange(ref, kHistogramChannelItem, first, first, last, 0, OnChannelChosen, 0);
    if (histogramImageType == kImageTypeGrey || histogramImageType == kImageTypeIndexed)
        EnableDialogItem(ref, kHistogramChannelItem, 0);
    for (int16_t id = kHistogramCountItem; id <= kHistogramPercentItem; ++id) {
        BindStaticText(ref, id, "", 0, 0);
        SetDialogItemFixedFont(ref, id);
    }
    BindPushButton(ref, IDCANCEL, OnHistogramCancel);
    if (DialogRecord* record = GetDialogRecord(ref))
        record->mouseMoveHook = OnPointerMove;
    CollectHistograms(1);
    SelectChannel(0);
}

int16_t HistogramCommand::OptionsDialog()
{
    g_histogramCancelled = 1;
    if (BeginPreview(1) != 0)
        return g_histogramCancelled;
    BeginPalettePreview();
    g_dialogCommand = this;
    g_dragging = false;
    g_lastPoint = ShortPoint(-32768, -32768);
    g_dialogRef = OpenDialogRecord(0, kHistogramDialogTemplate, BindHistogramItems);
    if (g_dialogRef != kNoWindowRef) {
        ImageWindowRecord* window = destView != nullptr ? GetViewCoreImageWindow(destView) : nullptr;
        if (window != nullptr)
            RealizeViewPalette(window);
        if (RunModalDialog(g_dialogRef, kHistogramDialogTemplate) == 0) {
            // The dialog could not be made; the box has been shown.
            CloseDialogRecord(g_dialogRef);
            EndPalettePreview();
        }
    } else {
        EndPalettePreview();
    }
    EndPreview(g_histogramCancelled == 1);
    g_dialogRef = kNoWindowRef;
    histogramDialog = kNoWindowRef;
    g_dragging = false;
    g_dialogCommand = nullptr;
    return g_histogramCancelled;
}
