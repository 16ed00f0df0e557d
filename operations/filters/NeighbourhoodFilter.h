// The three-row driver for one-byte planes (selection masks): every row of a
// rectangle is computed from itself and its two neighbours. Rows are handed
// over padded with one margin byte on each side (pixel x at index x + 1);
// the margins and the rows beyond the rectangle's edges are copies of the
// edge pixels, or a constant 0 or 255.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

// Transforms a padded row of `length` bytes in place.
using NeighbourhoodPrepareRow = void (*)(uint8_t* row, int length);
// Writes `width` output bytes from three padded rows.
using NeighbourhoodCombineRows = void (*)(uint8_t* output, const uint8_t* previous, const uint8_t* current,
                                          const uint8_t* next, int width);

// Runs over the rectangle of the one-byte plane `planeHandle`. An edge value
// of 0 or 255 pads with that value (each padded row prepared again); any
// other value replicates the edge pixels. 0; -7001 when the rows cannot be
// had; a tiled-memory status; or the non-zero answer of a cancelled progress
// update, with the rows written so far kept.
int16_t RunNeighbourhoodFilter(int16_t planeHandle, const ShortRect& rect, uint8_t edgeValue,
                               NeighbourhoodPrepareRow prepareRow, NeighbourhoodCombineRows combineRows);
