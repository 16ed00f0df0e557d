// The Histogram command: a dialog with the bar chart of the 256 levels of
// one channel of the selection, the count, mean, standard deviation and
// middle level of that channel, and read-outs for the level under the
// pointer or for a range of levels dragged across the chart. It changes
// nothing in the image.
//
// The registered object also fills the histograms of the other
// histogram-based adjustments: handed the tables (SetParameters with a
// HistogramParameterBlock) and run on a plane (RunOnPlanes), it adds one
// count per selected pixel to them.
#pragma once

#include <cstdint>

#include "operations/adjustments/HistogramRemapOperation.h"

// Dialog 229 and its items.
constexpr int16_t kHistogramDialogTemplate = 229;
constexpr int16_t kHistogramChartItem = 964;
constexpr int16_t kHistogramChannelItem = 965;
constexpr int16_t kHistogramCountItem = 966;
constexpr int16_t kHistogramMeanItem = 967;
constexpr int16_t kHistogramDeviationItem = 968;
constexpr int16_t kHistogramMiddleItem = 969;
constexpr int16_t kHistogramLevelItem = 970;
constexpr int16_t kHistogramPixelsItem = 971;
constexpr int16_t kHistogramPercentItem = 972;
// The chart's scale switch; the histogram dialog has none.
constexpr int16_t kHistogramScaleItem = 974;
// Channel names: luminance, red, green, blue; luminance, cyan, magenta,
// yellow, black for four-channel images.
constexpr int16_t kHistogramRgbChannelNames = 442;
constexpr int16_t kHistogramFourChannelNames = 446;

// Background of the bins of a dragged range, and of the rest.
constexpr RgbColor kHistogramRangeBackground{192, 192, 192};
constexpr RgbColor kHistogramChartBackground{255, 255, 255};

// A number field: right-aligned in ten characters.
constexpr int kHistogramFieldWidth = 10;
using HistogramField = char[kHistogramFieldWidth + 1];
void FormatHistogramWhole(HistogramField out, uint64_t value);
// Hundredths as the whole part, '.', two digits: 5 is "0.05".
void FormatHistogramHundredths(HistogramField out, uint64_t hundredths);
// "low..high", or one number when low == high; the high number is cut to
// its last five digits.
void FormatHistogramRange(HistogramField out, int low, int high);

// The statistics of one histogram. The middle level is the first level at
// which the running count reaches half the pixels, rounded up, so it is
// always a level some pixel has (one pixel of 200 gives 200). Sums are
// taken in 64 bits. False, and nothing to show, for an empty histogram.
struct HistogramStatistics {
    uint32_t count = 0;
    uint16_t meanX100 = 0;
    int16_t middle = 0;
    uint16_t deviationX100 = 0;
};
bool ComputeHistogramStatistics(const uint32_t* counts, HistogramStatistics* out);

class HistogramCommand : public HistogramRemapOperation {
public:
    HistogramCommand();
    ~HistogramCommand() override;

    // With a HistogramParameterBlock: the tables to fill, and no dialog on
    // the next run. Null: the dialog runs again.
    void SetParameters(const void* block) override;
    // The menu command: the dialog on the view's image. Answers 1 (the
    // image did not change).
    int16_t RunOnView(ImageViewCore* view, const ShortRect* rect) override;
    // Adds the selected pixels of the plane (its selection rectangle, or
    // the rectangle given) to the tables of the parameter block. 0; -12345
    // when cancelled; 1 when the weight table cannot be had; or a tiled-
    // memory status.
    int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                        const ImagePlaneDescriptor* destination, const ShortRect* destRect) override;

    // Binds the items of dialog 229, collects the histograms and shows
    // channel 0.
    void InitDialog() override;
    // Runs dialog 229 on the destination image; answers the dialog-
    // cancelled flag, 1 when the dialog closes.
    int16_t OptionsDialog() override;
    // Adds a tile of pixels (selection-mask byte first) to the tables.
    virtual int16_t ApplyToBand(uint8_t* output, const ShortRect& band, const uint8_t* pixels);
    // The weight table and the tile size; 1 when the table cannot be had.
    int16_t Prepare() override;
    void Finish() override;

    // Shows channel n: its colour, its chart, its statistics; read-outs
    // blanked.
    void SelectChannel(int16_t channel);
    const HistogramStatistics& Statistics() const { return statistics; }
    bool HasStatistics() const { return statisticsValid; }
    // Image type the tiles are counted as.
    int16_t CountedImageType() const { return countedType; }

protected:
    ImageOperation* HistogramCollector() override { return this; }

private:
    // Counts the destination plane's selection with the bands laid out
    // for countedType.
    int16_t CountPlane(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                       const ImagePlaneDescriptor* destination, const ShortRect* destRect);

    uint8_t* weightTable = nullptr;
    uint32_t* tables[5] = {};
    int16_t countedType = 0;
    HistogramStatistics statistics;
    bool statisticsValid = false;
};

// The command whose dialog is open, null when none.
HistogramCommand* GetOpenHistogramCommand();
