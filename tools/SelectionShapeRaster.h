// Turns a closed polygon into a region of the selection work mask and
// combines it with the selection mask: the edges are drawn, the outside is
// flooded from beyond the polygon's bounds, what the flood cannot reach is
// the region; the edges are then redrawn (softened along sloping sides when
// the build's smooth flag is set) and the region is feathered when the
// build holds a feather amount. Also the four-neighbour smoothing of masks
// that the wand, the colour selections and the text tool share.
#pragma once

#include <cstdint>
#include <vector>

#include "services/Geometry.h"

struct ImagePlaneDescriptor;

// Runs on a selection work set up with fill 255 whose work rectangle is the
// bounds of `points` (right and bottom exclusive; every point inside the
// plane). Every area the outline encloses is selected, a self-crossing
// outline's loops and a loop drawn inside the outline included; the edge's
// own pixels count as selected. `mode` is the combine mode (1, 2, 4, 20);
// the region is combined over the work rectangle, which a feather widens.
// 0; -7001 when a row cannot be had or the fill's stack cannot grow; the
// blur's status.
int16_t RasterizeSelectionShape(const std::vector<ShortPoint>& points, int mode);

// Every byte of the plane's selection mask within its selection rectangle
// (grown by one pixel within the plane) becomes itself AND the average of
// its four neighbours, so that lone pixels and one-pixel spurs go and
// corners round off. At the plane's edges the edge pixels stand for what
// lies beyond. 0, or the status of the neighbourhood pass.
int16_t SmoothSelectionMask(const ImagePlaneDescriptor* plane);

// Blurs the selection work mask over the rectangle with a Gaussian of the
// radius (a feather): 0, -7001, or the blur's status.
int16_t BlurSelectionWork(const ShortRect& rect, int radius);

// The neighbourhood pass's combination of the four-neighbour smoothing, for
// the other users of the pass: each output byte is the centre AND the
// average (sum >> 2) of the bytes above, below, left and right.
void CombineFourNeighbourSmoothing(uint8_t* output, const uint8_t* previous, const uint8_t* current,
                                   const uint8_t* next, int width);
