// Automatic contrast: each colour channel of an RGB selection stretched so
// that its darkest 2.5 % of pixels become 0 and its brightest 2.5 % become
// 255, straight between. No dialog: a caller hands a block of three channel
// tables (kind 3, usually identity) and runs the operation; the stretched
// tables are written into that block and then applied.
//
//   uint8_t block[770];                        // kind word, then three tables
//   ... kind 3, identity tables ...
//   contrast.SetParameters(block);
//   contrast.destImage = image;
//   contrast.RunOnPlane(&image->planes[0], nullptr);   // block now stretched
//
// Run without a block, it stretches a private block of identity tables.
#pragma once

#include <cstdint>

#include "operations/adjustments/HistogramRemapOperation.h"

class AutoContrastOperation : public HistogramRemapOperation {
public:
    AutoContrastOperation();

    // The tables' preparation, then, for an RGB destination, the channel
    // histograms of the destination rectangle and the stretch written into
    // the channel tables. 1 (after finishing, nothing changed) for other
    // image types; -7001 when the histograms cannot be had.
    int16_t Prepare() override;
    // The tables' ending and the histograms freed.
    void Finish() override;

    // Rewrites one table for the clip points: entries at most `low` become
    // 0, entries at least `high` 255, and the run between rises linearly
    // (in 1/64 steps) from 0 to 255.
    static void StretchTable(uint8_t* table, int low, int high);
    // The clip points of a channel histogram of `total` pixels: where the
    // running sums from each end reach 2.5 % of them; low 0 and high 255
    // when that lands on the far end or nowhere.
    static void ClipPoints(const uint32_t* counts, int64_t total, int16_t* low, int16_t* high);

private:
    // Counts the channels of the destination rectangle in 64 x 64 pieces;
    // the number of pixels read.
    int64_t CountChannels();

    // The block used when none was handed over: three identity tables,
    // renewed for each such run.
    uint8_t ownTables_[2 + 3 * 256] = {};
};
