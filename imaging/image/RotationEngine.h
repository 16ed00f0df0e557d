// The rotation engine switch: the region transform drives the arbitrary-angle
// rotation engine through start, run and stop. Start selects the tile-based
// engine and returns its set-up result; run and stop go to the engine that
// start selected. The tile-based engine itself belongs to the image
// operations and is installed here (SetTiledRotationEngine); until it is,
// set-up answers -1 (no working buffer), as the engine does when it cannot
// get one.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

// Fetches the source rectangle's pixels into `pixels` (rows of rectangle
// width x channels bytes): 0, or non-zero when the pixels cannot be had.
using RotationSourceRows = int (*)(uint8_t* pixels, const ShortRect& sourceRect);

// The three operations of one rotation engine.
struct RotationEngineCalls {
    // 0, or -1 when the working buffer cannot be had; writes the size of the
    // transformed area into outputRect with its top-left at (0, 0).
    int (*begin)(ShortRect* outputRect, const ShortRect& sourceRect, int xScale, int yScale, int angle,
                 int channels, int interpolation, RotationSourceRows sourceRows) = nullptr;
    // 0, or -2 when a tile cannot be computed.
    int (*rotate)(uint8_t* destination, const ShortRect& rect) = nullptr;
    void (*end)() = nullptr;
};

// The engine code that start records.
constexpr int32_t kTiledRotationEngine = 2;

// Installs the tile-based engine; null calls go back to the stand-ins.
void SetTiledRotationEngine(const RotationEngineCalls& calls);

// Scales in 1/256 (256 full size), angle in tenths of a degree,
// interpolation 1 (nearest) or 2.
int StartRotationEngine(ShortRect* outputRect, const ShortRect& sourceRect, int xScale, int yScale, int angle,
                        int channels, int interpolation, RotationSourceRows sourceRows);
int RunRotationEngine(uint8_t* destination, const ShortRect& rect);
void StopRotationEngine();
// The engine recorded by the last start, 0 before any.
int32_t SelectedRotationEngine();
