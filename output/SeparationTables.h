// The CMYK separation tables: one block of 5,120 bytes that turns every RGB
// and CMYK conversion of the program into table look-ups and a few integer
// products. RGB values become densities (DEN), the inverse of the ink
// impurity matrix gives the ink densities, black generation moves part of
// the neutral component into black (BK, NEU), and DOT turns densities back
// into dot values; a grey-balance curve (GB) and a midtone curve (OUT) sit
// at either end.
//
// BuildSeparationTables, FreeSeparationTables and the eight conversions are
// declared in output/OutputServices.h; this header gives the block's layout
// and what the tests and the start-up read of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prefs/OutputSettings.h"

namespace vl::output {

constexpr size_t kSeparationTablesSize = 5120;

// Offsets of the tables in the block, in bytes. DEN and the three NEU tables
// hold signed 16-bit entries in the machine's order; the rest are bytes. The
// last 512 bytes are not used and stay 0.
constexpr size_t kDensityTable = 0;           // DEN[256]: density of a value, 1/6400
constexpr size_t kDotTable = 512;             // DOT[256]: value of a density, 1/100
constexpr size_t kGreyBalanceTable = 768;     // GB
constexpr size_t kInputCurves = 1024;         // red, green, blue: identity
constexpr size_t kGreyBalanceInverse = 1792;  // GBINV
constexpr size_t kOutputCurve = 2048;         // OUT, applied to every ink
constexpr size_t kOutputCurveInverse = 2304;  // OUTINV
constexpr size_t kFixedBlackCurve = 2560;     // BKF, kept but not read by any conversion
constexpr size_t kBlackCurve = 2816;          // BK: neutral component to black
constexpr size_t kNeutralDensities = 3072;    // NEU[3][256]: cyan, magenta, yellow
constexpr size_t kSeparationTablesUsed = 4608;

// Densities are clamped to this before DOT is read: (16320 + 32) >> 6 = 255.
constexpr int32_t kMaxSeparationDensity = 16320;

// The determinant of the ink impurity matrix (scaled as the tables use it),
// computed from the six impurity percentages in their stored order.
int32_t InkImpurityDeterminant(const int16_t impurity[6]);

// Whether the tables can be built from these impurities: each 0..100 and the
// matrix invertible with a positive determinant. Others are refused.
bool InkImpuritiesUsable(const int16_t impurity[6]);

// The block while tables exist, else null.
const uint8_t* GetSeparationTables();

// The settings record the last successful build was given.
const OutputSettings* GetSeparationSettings();

} // namespace vl::output
