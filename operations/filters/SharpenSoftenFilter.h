// Sharpen and soften: every sample is smoothed with the 3 x 3 kernel of
// weights 1 and centre 8 (divided by 16), then pushed away from the smoothed
// value by a positive amount (sharpening) or toward it by a negative one
// (softening): out = c + (c - s) x amount / 100, held to 0..255. It walks
// the image as the kernel filter does, with a side of 3.
#pragma once

#include <cstdint>

#include "operations/filters/KernelFilterOperation.h"

constexpr int16_t kSharpenOptionsDialog = 300;
constexpr int16_t kSharpenFirstItem = 1187;  // 1..100, starts at 50
constexpr int16_t kSharpenSecondItem = 1188; // 0..100, starts at 25
constexpr int16_t kSharpenAmountItem = 1189; // 0..255, starts at 0: the amount

// The smoothing of one row from the rows above and below it (each width + 2
// samples, the row's own samples from index 1): s = (the 8 neighbours + 8 x
// the centre) >> 4.
class SmoothingLineFilter {
public:
    void SmoothRow(uint8_t* out, const uint8_t* above, const uint8_t* row, const uint8_t* below, int width) const;
};

class SharpenSoftenFilter : public KernelFilterOperation {
public:
    // Progress text 5229; colour images one channel at a time; amount 0.
    SharpenSoftenFilter();

    // Three 16-bit values: a kind (no effect), a second value (kept in the
    // offset, no effect) and the amount. Words after them are never read.
    // Null asks for the options dialog.
    void SetParameters(const void* block) override;
    // Dialog 300 with 50, 25 and 0 in its three edits each time; OK hands
    // the three values to SetParameters in that order (the third is the
    // amount) and answers 0, Cancel answers 1.
    int16_t OptionsDialog() override;
    // Side 3, then the kernel filter's preparation without kernel tables.
    int16_t Prepare() override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    // The source rows one smoothed row needs: 3.
    virtual int16_t SourceRowsPerRow() const;
    // Holds the amount to -100..100 and builds the tables from it.
    virtual void SetAmount(int32_t value);
    // One output row from its three source rows (width + 2 samples each).
    virtual void FilterRow(uint8_t* out, const uint8_t* above, const uint8_t* row, const uint8_t* below, int width);
    // out (holding the smoothed row) becomes the combination with the
    // source row's centre samples `row` (index 0 is the first output).
    virtual void CombineRow(uint8_t* out, const uint8_t* row, int width) const;

    int32_t amount = 0;
    int32_t differenceTable[257] = {}; // entry i + 128: i x amount / 100, truncated toward zero
    uint8_t limitTable[512] = {};      // entry i + 128: i held to 0..255
    SmoothingLineFilter smoother;
};
