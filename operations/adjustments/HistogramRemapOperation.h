// The adjustments that build their tables from the image's histograms own
// the histograms too: they allocate them, have the registered histogram
// command fill them from the selection, choose the one shown, sum ranges of
// it and draw it into a dialog item as 256 columns of at most 128 pixels.
//
//   op.destImage = image;
//   op.BeginPreview(1);                 // histograms for the image's type
//   op.CollectHistograms(1);            // counts of the selected pixels
//   op.SelectHistogramChannel(2);       // green of an RGB image
//   uint32_t dark = op.SumHistogram(0, 63);
//   op.EndPreview(true);
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"
#include "services/DialogKitTable.h"
#include "services/DrawingWrappers.h"

constexpr int kHistogramLevels = 256;
// The tallest column drawn.
constexpr int kHistogramColumnHeight = 128;
// The command whose object fills the histograms.
constexpr int32_t kHistogramCommandId = 32902;

// What the histogram command is handed to fill: the first word of the
// image record (its type) and the five tables (composite, then channels 1
// to 4). For a grey image all five name the same table.
struct HistogramParameterBlock {
    int16_t imageWord = 0;
    uint32_t* tables[5] = {};
};

class HistogramRemapOperation : public RemapOperation {
public:
    HistogramRemapOperation();
    ~HistogramRemapOperation() override;

    // Allocates the histograms for the destination image's type: one table
    // of 256 counts for grey images, shared by every pointer; four (five for
    // four-channel images) otherwise, the composite first. 0, or -7001 when
    // the memory cannot be had (no histograms then).
    int16_t BeginPreview(int16_t kind) override;
    // Frees the histograms.
    void EndPreview(bool cancelled) override;

    // Fills the histograms from the selected pixels of the destination's
    // current plane through the histogram command's object and keeps the
    // mode (1 one channel, 3 red-green-blue, 4 four channels). The
    // command's status; 1 when there is no command or no histogram.
    int16_t CollectHistograms(int16_t mode);
    // 0 shows the composite, 1 to 4 a channel; other values change nothing.
    // Showing the composite of a colour mode rebuilds it first from the
    // current channel tables.
    void SelectHistogramChannel(int16_t channel);
    // The composite of modes 3 and 4: each channel's counts moved through
    // that channel's current table, summed, then averaged over the channels
    // (rounded). Mode 1 has nothing to rebuild: its composite is the channel.
    void BuildCompositeHistogram();
    // The automatic black and white points of a channel: where the running
    // sum from each end first reaches a two-thousandth of the pixels (for
    // colour images at least the largest count any channel has at that
    // end, so a flat black or white border does not pin the points). 0 and
    // 255 for channel 0 or 4 or without histograms.
    void FindAutoRange(int16_t channel, int16_t* low, int16_t* high) const;
    // Sets or clears scaling the columns to the largest count, then redraws.
    void SetScaleToMaximum(bool on);
    // The counts of the shown histogram over first..last; 0 when last <
    // first or nothing is shown. Wide enough for any image.
    uint64_t SumHistogram(int first, int last) const;

    // The column heights from the shown histogram, then every column drawn
    // on white.
    void RedrawHistogram();
    // Draws the columns first..last on the background colour into the
    // chart item of the dialog.
    void DrawHistogramColumns(int first, int last, RgbColor background);

    // The two scale measures: the n-th largest non-zero count (n from the
    // number of levels used, 1 to 10), which passes over a few spikes, and
    // the plain largest count.
    static uint32_t RobustHistogramPeak(const uint32_t* counts, int first, int last);
    static uint32_t HistogramMaximum(const uint32_t* counts, int first, int last);

    uint32_t* currentHistogram = nullptr;
    uint32_t* compositeHistogram = nullptr;
    uint32_t* channelHistograms[4] = {};
    // The image type the histograms were made for (grey 16-level images
    // count as grey, 5-bit colour as RGB).
    int16_t histogramImageType = 0;
    // The dialog and its item the chart is drawn into.
    WindowRef histogramDialog = kNoWindowRef;
    int16_t histogramItemId = 0;
    int16_t histogramMode = 0;
    int16_t scaleCheckBoxId = 0;
    RgbColor barColor{0, 0, 0};
    uint8_t bars[kHistogramLevels] = {};
    // Bit 0: scale the columns to the largest count.
    uint16_t histogramFlags = 0;

protected:
    // The object that fills the histograms: the one registered for the
    // histogram command.
    virtual ImageOperation* HistogramCollector();

    // The histograms alone, without the preview tables: allocated for the
    // image type (-1: the destination image's; false when memory fails),
    // and freed.
    bool AllocateHistograms(int16_t type = -1);
    void FreeHistograms();

private:
    uint32_t* histogramBlock = nullptr;
};

// The image type the histograms treat an image of type `type` as.
int16_t HistogramImageType(int16_t type);
