// The brush effect modes: eleven image effects that the effect brush (and
// the paint brushes in paint mode 6) apply under the brush instead of a
// colour. The effect is chosen by one selector byte, journaled with every
// stroke; interactive strokes use mode 0. Each mode has a set-up that builds
// its table, a pixel routine for colour pixels and one for one-byte pixels,
// and a clean-up that may run any number of times.
#pragma once

#include <cstdint>

#include "tools/BrushKernels.h"

constexpr int kBrushEffectModes = 11;

uint8_t GetBrushEffectSelector();
void SetBrushEffectSelector(uint8_t mode);

// Installs the routines of all modes with the effect kernels and makes them
// read the selector. Called by the brush engine's first set-up.
void InstallBrushEffectModes();

// The routines of one mode (tests and the benchmark call them directly).
const EffectModeRoutines& BrushEffectModeRoutines(int mode, bool colour);

// Mode 8's last cell centre, kept from stroke to stroke.
void GetMosaicCellCentre(int16_t* x, int16_t* y);
void SetMosaicCellCentre(int16_t x, int16_t y);
// Mode 9's seed (131 at start).
uint16_t EffectNoiseSeed();
void SetEffectNoiseSeed(uint16_t seed);

// The blur weights of modes 4 and 5 for distances 0..3 and their divisor.
constexpr int kEffectBlurWeights[4] = {64, 45, 16, 2};
constexpr int kEffectBlurDivisor = 190;

// Frees every mode's tables.
void ReleaseBrushEffectTables();
