// Edges: every sample becomes the size of the Sobel gradient of its 3 x 3
// neighbourhood, |Gx| + |Gy|, times a gain, held to 0..255. It walks the
// image as the kernel filter does, with a side of 3.
#pragma once

#include <cstdint>

#include "operations/filters/KernelFilterOperation.h"

// The parameter block: two thresholds, the gain, then a word whose bit 0
// selects the magnitude (the mode every caller asks for). The quick fixes
// and the edge panel hand (8, 1, gain, 1).
struct SobelBlock {
    int16_t highThreshold = 1;
    int16_t lowThreshold = 1;
    uint16_t gain = 1;
    uint16_t modeWord = 1;
};

// One tile of the magnitude: `source` holds the tile with one sample around
// it (rows of width + 2 bytes).
void SobelMagnitudeRows(uint8_t* destination, int width, int rows, const uint8_t* source, unsigned gain);

class SobelFilter : public KernelFilterOperation {
public:
    // Progress text 5221; colour images one channel at a time; thresholds,
    // gain and mode clear.
    SobelFilter();

    // A SobelBlock (its first four 16-bit words: a word beyond them is never
    // read); null asks for the options dialog.
    void SetParameters(const void* block) override;
    // The placeholder box "Sobel Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // Side 3, then the kernel filter's preparation (which refuses indexed
    // images) without kernel tables; a rectangle of any size is filtered,
    // a strip one or two samples wide too.
    int16_t Prepare() override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    int16_t highThreshold = 0;
    int16_t lowThreshold = 0;
    uint16_t gain = 0;
    bool magnitudeMode = false;
};

// The registered edge command: magnitude with a gain of 1 and no dialog.
class SobelEdgesFilter : public SobelFilter {
public:
    SobelEdgesFilter();
};
