/*
 * Keeps the count tables that histogram-based adjustments work from and turns them into a bar
 * chart in a dialog. One heap block holds the tables, and the composite, channel and shown
 * pointers all point into it, so they live and die together. The order of use is allocate, collect
 * through the object of another command, select a histogram, then redraw. In the colour modes the
 * composite is derived from the channel counts and the current remap tables, so it has to be
 * rebuilt after those tables change.
 */
#include "operations/adjustments/HistogramRemapOperation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "model/ImagingAppServices.h"
#include "services/DialogItems.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The flag word's bit that has a run save undo first; collecting changes no
// pixel.
constexpr uint16_t kOperationSavesUndo = 0x0200;
constexpr RgbColor kChartBackground{255, 255, 255};

// Five tables are the composite plus four channels, four are the composite plus three. Grey needs
// one, because its composite is its only channel.
int HistogramTableCount(int16_t type)
{
    if (type == kImageTypeGrey)
        return 1;
    return type == kImageTypeFourChannel ? 5 : 4;
}

} // namespace

// A type not named here passes through unchanged and gets four tables, unless it is grey or
// four-channel.
int16_t HistogramImageType(int16_t type)
{
    if (type == kImageTypeGrey16)
        return kImageTypeGrey;
    if (type == kImageTypeRgbFive)
        return kImageTypeRgb;
    return type;
}

HistogramRemapOperation::HistogramRemapOperation()
{
    progressTextId = 5243;
    flags |= kOperationAllChannelsAtOnce;
}

HistogramRemapOperation::~HistogramRemapOperation() { FreeHistograms(); }

int16_t HistogramRemapOperation::BeginPreview(int16_t)
{
    return AllocateHistograms() ? int16_t{0} : kStatusOutOfMemory;
}

bool HistogramRemapOperation::AllocateHistograms(int16_t type)
{
    // Freeing first lets a repeated call replace the old block, and leaves all pointers null
    // should the allocation below fail.
    FreeHistograms();
    if (type >= 0)
        histogramImageType = HistogramImageType(type);
    else
        histogramImageType = destImage != nullptr ? HistogramImageType(destImage->type) : int16_t{kImageTypeGrey};
    const int tables = HistogramTableCount(histogramImageType);
    histogramBlock = new (std::nothrow) uint32_t[static_cast<size_t>(tables) * kHistogramLevels]();
    if (histogramBlock == nullptr)
        return false;
    compositeHistogram = histogramBlock;
    // With four tables, channels 0 to 2 get tables 1 to 3 and channel 3 stays null; with five,
    // channel 3 gets table 4. With one table every pointer shares the block.
    for (int k = 0; k < 4; ++k)
        channelHistograms[k] = tables == 1 ? histogramBlock
                               : k + 1 < tables ? histogramBlock + (k + 1) * kHistogramLevels
                                                : nullptr;
    currentHistogram = compositeHistogram;
    // The columns belong to the histograms just made, which are empty: an
    // empty selection then shows an empty chart, not the columns of the
    // picture this object counted last.
    std::memset(bars, 0, sizeof bars);
    return true;
}

void HistogramRemapOperation::EndPreview(bool) { FreeHistograms(); }

void HistogramRemapOperation::FreeHistograms()
{
    // Only this pointer owns memory; the others are views into the block. delete[] accepts null,
    // so the destructor may run after EndPreview has freed it.
    delete[] histogramBlock;
    histogramBlock = nullptr;
    currentHistogram = compositeHistogram = nullptr;
    for (uint32_t*& channel : channelHistograms)
        channel = nullptr;
}

ImageOperation* HistogramRemapOperation::HistogramCollector()
{
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    return services != nullptr ? services->FindCommandObject(kHistogramCommandId, &second) : nullptr;
}

int16_t HistogramRemapOperation::CollectHistograms(int16_t mode)
{
    if (histogramBlock == nullptr || destImage == nullptr)
        return 1;
    SetProgressTextById(static_cast<unsigned>(progressTextId));
    // The size comes from the type stored at allocation, not from destImage, so the clear matches
    // the block even if the image has changed since.
    std::memset(histogramBlock, 0,
                sizeof(uint32_t) * static_cast<size_t>(HistogramTableCount(histogramImageType)) * kHistogramLevels);
    // Stored before the composite is built, because BuildCompositeHistogram takes the number of
    // channels from it.
    histogramMode = mode;
    ImageOperation* collector = HistogramCollector();
    if (collector == nullptr)
        return 1;
    HistogramParameterBlock block;
    block.imageWord = destImage->type;
    block.tables[0] = compositeHistogram;
    for (int k = 0; k < 4; ++k)
        block.tables[k + 1] = channelHistograms[k];
    collector->SetParameters(&block);
    collector->flags = static_cast<uint16_t>(collector->flags & ~kOperationSavesUndo);
    // Plane numbers start at 1: 2 gives index 1, 0 or 1 gives index 0.
    const int plane = std::clamp<int>(destImage->currentPlane, 1, 2) - 1;
    const ImagePlaneDescriptor* source = &destImage->planes[plane];
    const int16_t status = collector->RunOnPlanes(source, nullptr, source, nullptr);
    if (mode != 1)
        BuildCompositeHistogram();
    return status;
}

void HistogramRemapOperation::BuildCompositeHistogram()
{
    const int channels = histogramMode == 4 ? 4 : (histogramMode == 3 ? 3 : 0);
    if (channels == 0 || compositeHistogram == nullptr)
        return;
    // Writing the composite over a table it shares with a channel would destroy the counts it is
    // made from, so it is then left as it is.
    for (int k = 0; k < channels; ++k)
        if (channelHistograms[k] == nullptr || channelHistograms[k] == compositeHistogram)
            return;
    // Sums of four channels of a large picture pass 32 bits.
    uint64_t sums[kHistogramLevels] = {};
    for (int k = 0; k < channels; ++k) {
        const uint32_t* counts = channelHistograms[k];
        const uint8_t* table = channelTables[k];
        // Moves each count to the level its pixels have after the remap: with table[10] = 40, the
        // count of level 10 is added to sums[40]. Without a table a level stays where it is.
        for (int i = 0; i < kHistogramLevels; ++i)
            sums[table != nullptr ? table[i] : i] += counts[i];
    }
    // Adding half the divisor rounds to the nearest: with three channels a sum of 5 gives (5 + 1)
    // / 3 = 2 and a sum of 4 gives 5 / 3 = 1.
    const uint64_t half = static_cast<uint64_t>(channels / 2);
    for (int i = 0; i < kHistogramLevels; ++i)
        compositeHistogram[i] = static_cast<uint32_t>((sums[i] + half) / static_cast<uint64_t>(channels));
}

void HistogramRemapOperation::FindAutoRange(int16_t channel, int16_t* low, int16_t* high) const
{
    *low = 0;
    *high = 255;
    if (channel == 0 || channel == 4 || currentHistogram == nullptr || histogramBlock == nullptr)
        return;
    // The total comes from the shown histogram, whichever channel is asked for: 1,000,000 pixels
    // give a threshold of 500. Below 2000 pixels it is 0, which the first level scanned meets
    // unless the colour rule below raises it.
    const uint64_t threshold = SumHistogram(0, kHistogramLevels - 1) / 2000;
    const uint32_t* counted = channelHistograms[channel == 2 ? 1 : (channel == 3 ? 2 : 0)];
    if (counted == nullptr)
        return;
    uint64_t lowThreshold = threshold, highThreshold = threshold;
    if (histogramImageType != kImageTypeGrey) {
        for (int k = 0; k < 3; ++k) {
            if (channelHistograms[k] == nullptr)
                continue;
            lowThreshold = std::max<uint64_t>(lowThreshold, channelHistograms[k][0]);
            highThreshold = std::max<uint64_t>(highThreshold, channelHistograms[k][kHistogramLevels - 1]);
        }
    }
    uint64_t sum = 0;
    for (int i = 0; i < kHistogramLevels; ++i) {
        sum += counted[i];
        // With a threshold of 500 and counts of 200, 250 and 100 at levels 0 to 2, the sum reaches
        // 550 at level 2, so low becomes 2.
        if (sum >= lowThreshold) {
            *low = static_cast<int16_t>(i);
            break;
        }
    }
    sum = 0;
    for (int i = kHistogramLevels - 1; i >= 0; --i) {
        sum += counted[i];
        if (sum >= highThreshold) {
            *high = static_cast<int16_t>(i);
            break;
        }
    }
    // A black point on or above the white point leaves nothing to stretch:
    // the curve would be a step that turns the whole channel on or off (a
    // channel that is 0 everywhere would come out 255 everywhere). Such a
    // channel keeps its full range.
    if (*low >= *high) {
        *low = 0;
        *high = 255;
    }
}

void HistogramRemapOperation::SetScaleToMaximum(bool on)
{
    histogramFlags = on ? static_cast<uint16_t>(histogramFlags | 1) : static_cast<uint16_t>(histogramFlags & ~1);
    RedrawHistogram();
}

// Only moves the pointer; the chart changes when RedrawHistogram runs next. A channel without a
// table leaves the earlier choice in place.
void HistogramRemapOperation::SelectHistogramChannel(int16_t channel)
{
    if (channel == 0) {
        if (histogramMode != 1)
            BuildCompositeHistogram();
        currentHistogram = compositeHistogram;
    } else if (channel >= 1 && channel <= 4 && channelHistograms[channel - 1] != nullptr)
        currentHistogram = channelHistograms[channel - 1];
}

uint64_t HistogramRemapOperation::SumHistogram(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, kHistogramLevels - 1);
    uint64_t sum = 0;
    if (currentHistogram == nullptr)
        return 0;
    for (int i = first; i <= last; ++i)
        sum += currentHistogram[i];
    return sum;
}

uint32_t HistogramRemapOperation::RobustHistogramPeak(const uint32_t* counts, int first, int last)
{
    int used = 0;
    for (int i = first; i <= last; ++i)
        used += counts[i] != 0;
    // One in 25 of the used levels: 100 used levels give 4 and all 256 give 10. Fewer than 50 give
    // 1, which makes the result the plain maximum.
    const int n = std::clamp(used / 25, 1, 10);
    // True only when no level has a count, since n is at least 1 and otherwise never exceeds used.
    if (used < n)
        return 0;
    // The n largest counts, largest first; equal counts take a place each.
    uint32_t largest[10] = {};
    for (int i = first; i <= last; ++i) {
        const uint32_t c = counts[i];
        if (c == 0)
            continue;
        for (int k = 0; k < n; ++k) {
            if (c > largest[k]) {
                // Shifts the smaller entries down one place and drops the last. At k = n - 1 zero
                // bytes move.
                std::memmove(largest + k + 1, largest + k, sizeof(uint32_t) * static_cast<size_t>(n - 1 - k));
                largest[k] = c;
                break;
            }
        }
    }
    return largest[n - 1];
}

uint32_t HistogramRemapOperation::HistogramMaximum(const uint32_t* counts, int first, int last)
{
    uint32_t most = 0;
    for (int i = first; i <= last; ++i)
        most = std::max(most, counts[i]);
    return most;
}

void HistogramRemapOperation::RedrawHistogram()
{
    if (currentHistogram == nullptr)
        return;
    uint32_t scale = 0;
    if ((histogramFlags & 1) != 0 || histogramImageType == kImageTypeGrey) {
        scale = HistogramMaximum(currentHistogram, 0, kHistogramLevels - 1);
    } else {
        // The composite and all channels share one scale, so column heights stay comparable when
        // another channel is shown.
        scale = RobustHistogramPeak(compositeHistogram, 0, kHistogramLevels - 1);
        for (uint32_t* channel : channelHistograms)
            if (channel != nullptr)
                scale = std::max(scale, RobustHistogramPeak(channel, 0, kHistogramLevels - 1));
    }
    // A scale of 0 cannot be divided by; the columns then keep the heights they had.
    if (scale != 0) {
        for (int i = 0; i < kHistogramLevels; ++i) {
            // Held in 64 bits because it is multiplied by 128 before the division: a count of 50
            // at scale 200 gives 6400 / 200 = 32. Counts above the scale, which the robust peak
            // allows, are cut off at 128.
            const uint64_t c = currentHistogram[i];
            bars[i] = static_cast<uint8_t>(c > scale ? kHistogramColumnHeight : c * kHistogramColumnHeight / scale);
        }
    }
    DrawHistogramColumns(0, kHistogramLevels - 1, kChartBackground);
}

void HistogramRemapOperation::DrawHistogramColumns(int first, int last, RgbColor background)
{
    ShortRect item;
    if (histogramDialog == kNoWindowRef || GetDialogItemRect(histogramDialog, histogramItemId, &item) == 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, kHistogramLevels - 1);
    if (last < first)
        return;
    const int x0 = item.left + 1, y0 = item.top + 1;
    BeginDialogDrawing(histogramDialog);
    for (int i = first; i <= last; ++i) {
        const auto x = static_cast<int16_t>(x0 + i);
        // The pen starts at the bottom row and rises. A bar of 32 goes from y0 + 127 to y0 + 96
        // and the background line carries on from there to y0, so the bar has to be drawn first.
        // Together they cover the old column, which needs no separate erase.
        MovePenTo(histogramDialog, x, static_cast<int16_t>(y0 + kHistogramColumnHeight - 1));
        if (bars[i] != 0)
            DrawColorLineTo(histogramDialog, x, static_cast<int16_t>(y0 + kHistogramColumnHeight - bars[i]), barColor);
        if (bars[i] < kHistogramColumnHeight)
            DrawColorLineTo(histogramDialog, x, static_cast<int16_t>(y0), background);
    }
    EndDialogDrawing(histogramDialog);
}
