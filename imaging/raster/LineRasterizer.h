// Line drawers that never touch pixels themselves: they walk the pixels of a
// line and hand each one, with an 8-bit value, to the plot routine installed
// by SetLinePlotters. The shaded drawer can soften the line by each pixel's
// distance from the ideal line, or smooth the boundary between a set region
// and an empty one by probing the target through the probe routine.
//
// The drawers pass every position they compute, including probes one pixel
// beyond the ends of a run, so plot and probe routines must clip to their
// target; the routines of LinePlotTarget below do.
#pragma once

#include <cstdint>

// Receives a pixel and its value; the answer is not used.
using LinePlotRoutine = int (*)(int x, int y, uint8_t value);
// Answers the target's byte at a pixel; non-zero means the pixel is set.
using LineProbeRoutine = uint8_t (*)(int x, int y);

// Installs the routines both drawers use and the value of the unshaded
// modes. One line is drawn at a time.
void SetLinePlotters(LinePlotRoutine plot, LineProbeRoutine probe, uint8_t value);

// Bresenham from (x0, y0) to (x1, y1), both ends plotted with the value byte.
void DrawLineWithCallback(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// shade 0: the plain line with the value byte; shade set and edge 0: a soft
// line fading with the distance from the ideal line; both set: the boundary
// between set and empty pixels is smoothed along the line. Horizontal and
// vertical lines are always plain.
void DrawAntialiasedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int shade, int edge);

// Shade of a pixel on an empty side and on a set side of the line, by the
// distance index (1/32 pixel steps, 0..31).
uint8_t LineFalloffShade(int index);
uint8_t LineInsideShade(int index);

// An 8-bit target reached through row pointers, for the stock plot and probe
// routines: PlotIntoLineTarget stores the value, ProbeLineTarget reads it.
// Positions outside the target (or with no target installed) are ignored by
// the plot routine and read as empty by the probe routine.
struct LinePlotTarget {
    uint8_t* const* rows = nullptr;
    int width = 0;
    int height = 0;
};

void SetLinePlotTarget(const LinePlotTarget* target);
int PlotIntoLineTarget(int x, int y, uint8_t value);
uint8_t ProbeLineTarget(int x, int y);
