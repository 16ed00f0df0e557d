// Captured patterns: a small tile taken from an image, one per image depth
// (1, 8, 24 and 32 bits), that pattern fills and the pattern brush repeat
// with the phase that keeps the tile aligned with where it was taken.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

// The largest tile side.
constexpr int kCapturedPatternSide = 32;

// Takes the tile (left, top, width, height) of the plane into the instance
// of its depth, whose old tile goes first. 1, or 0 after reporting -7001
// (the instance then has no tile).
int CapturePattern(const ImagePlaneDescriptor& plane, int left, int top, int width, int height);
// Image command 5200: the plane's selection rectangle as the tile when
// neither side is above 32 pixels (CapturePattern's answer); otherwise
// -7010 is reported, the old tile stays and the answer is 0.
int CapturePatternFromSelection(const ImagePlaneDescriptor& plane);
// The 32 x 32 tile around (x, y), kept inside the plane (and cut to it when
// the plane is smaller).
int CapturePatternAt(const ImagePlaneDescriptor& plane, int x, int y);

// The tile of a depth: its pixels (rows of width pixels, 1, 3 or 4 bytes
// each, no padding; the block stays the pattern's), size and phase. An
// 8-bit tile is given for one channel only. 0 when that depth has none.
struct CapturedPatternView {
    HGLOBAL pixels = nullptr;
    int16_t width = 0, height = 0;
    int16_t phaseX = 0, phaseY = 0;
};
int GetCapturedPattern(int depth, int channels, CapturedPatternView* view);
// Whether the image's depth has a tile (an 8-bit image only when grey).
int HasCapturedPattern(const ImageDescriptorRecord* image);
// Frees every tile (at shut-down, and between tests).
void FreeCapturedPatterns();
