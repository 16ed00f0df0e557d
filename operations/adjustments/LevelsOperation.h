// Levels: for the composite and each channel an input black point, a
// mid-tone point and an input white point, and an output black and white,
// set in dialog 287 over a live chart of the histogram and a live preview.
// On OK the tables the dialog built (the composite folded into the
// channels) are applied to the selection.
//
//   uint8_t table[256];
//   LevelsOperation::BuildLevelsCurve(table, 20, 128, 230, 0, 255);
//
// Without the dialog a caller hands a table block (SetParameters) and runs
// the operation on a plane: that block is applied as it is.
#pragma once

#include <cstdint>

#include "operations/adjustments/HistogramRemapOperation.h"

// Dialog 287 and its items.
constexpr int16_t kLevelsDialogTemplate = 287;
constexpr int16_t kLevelsChartItem = 804;
constexpr int16_t kLevelsChannelItem = 805;
constexpr int16_t kLevelsInputSlider = 806;
constexpr int16_t kLevelsInHighItem = 807;
constexpr int16_t kLevelsInLowItem = 808;
constexpr int16_t kLevelsRatioItem = 809;
constexpr int16_t kLevelsOutputSlider = 810;
constexpr int16_t kLevelsOutLowItem = 811;
constexpr int16_t kLevelsOutHighItem = 812;
constexpr int16_t kLevelsPreviewItem = 813;
constexpr int16_t kLevelsScaleItem = 814;
constexpr int16_t kLevelsResetItem = 815;
constexpr int16_t kLevelsAutoItem = 816;
// Channel names of combo 805: RGB 460-463, CMYK 464-468, one channel 469.
constexpr int16_t kLevelsRgbChannelNames = 460;
constexpr int16_t kLevelsCmykChannelNames = 464;
constexpr int16_t kLevelsGreyChannelName = 469;

// One record of the dialog: the input points and the output range.
struct LevelsRecord {
    int16_t inLow = 0;
    int16_t mid = 128;
    int16_t inHigh = 255;
    int16_t outLow = 0;
    int16_t outHigh = 255;
};

// The mid-tone ratio in hundredths: (mid - inLow) x 100 / (inHigh - mid + 1).
int32_t LevelsMidRatio(const LevelsRecord& record);
// The mid point of a typed ratio r (hundredths): (r x (inHigh + 1) + inLow x
// 100) / (r + 100).
int16_t LevelsMidFromRatio(const LevelsRecord& record, int32_t ratio);

class LevelsOperation : public HistogramRemapOperation {
public:
    LevelsOperation();

    // The preview tables of the kind and the histograms; -7001 (nothing
    // kept) when either cannot be had.
    int16_t BeginPreview(int16_t kind) override;
    // The histograms go; the tables are kept (composite folded into the
    // channels) or dropped, as RemapOperation::EndPreview does.
    void EndPreview(bool cancelled) override;
    // Dialog 287. 0 after OK (the run goes on with the tables it built), 1
    // after Cancel and whenever the dialog could not be shown.
    int16_t OptionsDialog() override;
    // Binds the items of dialog 287 and counts the histograms.
    void InitDialog() override;

    // The curve of one record in a 256-entry table: outLow below inLow, a
    // straight run from inLow to the middle of the output range at mid, on
    // to outHigh at inHigh, and outHigh above. A mid point outside the
    // input points moves that point onto it.
    static void BuildLevelsCurve(uint8_t* table, int inLow, int mid, int inHigh, int outLow, int outHigh);

    // Builds the preview tables from the records: record 0 the composite,
    // records 1 to 3 (and 4 for four channels) the channel tables.
    void ApplyLevels(const LevelsRecord records[5]);
};

// The dialog's records and current channel while dialog 287 is up (tests
// look at them); null otherwise.
const LevelsRecord* GetOpenLevelsRecords();
int16_t GetOpenLevelsChannel();
