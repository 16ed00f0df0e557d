// The magic wand: a region of the base plane's colours within tolerance of
// one or more seed pixels, grown four-connected from the last seed in the
// selection work, then smoothed, feathered and combined with the selection
// mask. One wand runs at a time: set up, seeds added, grown, ended.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

// The wand's option record (tool types 13 and 4), words in order: lower and
// upper tolerance of the first channel (red, or the single channel), of
// green and of blue, the feather amount in pixels, the smooth flag and the
// select-similar flag.
struct MagicWandOptions {
    int16_t lower[3] = {};
    int16_t upper[3] = {};
    int16_t feather = 0;
    int16_t smooth = 0;
    int16_t selectSimilar = 0;
};

// Reads the kind's options scaled to the image, sets up the selection work
// with fill 0 on `work` (a copy of the base plane's descriptor; the work
// rectangle starts as its selection rectangle) and makes the tolerance
// tables, all clear. 0; -7001 with nothing left set up when the work or the
// tables cannot be had.
int16_t SetUpMagicWand(const ImageDescriptorRecord* image, ImagePlaneDescriptor* work, uint16_t channelCode, int kind);
const MagicWandOptions& GetMagicWandOptions();

// Accepts the colour of the base-plane pixel at the point (plane
// coordinates): each of its channel values, widened by that channel's lower
// and upper tolerance, is marked in the channel's table. Seeds add to the
// same tables, so every combination of accepted channel values is accepted.
// Four-channel pixels are judged by their red, green and blue. A point
// outside the plane adds nothing.
void AddWandSeedTolerance(ShortPoint point);

// Grows the region four-connected from the seed over pixels whose colour the
// tables accept, within the whole plane (modes 1 and 2) or the selection
// rectangle (modes 4 and 20); for subtract (4) only through selected pixels.
// The region is smoothed and feathered by the options and combined with the
// selection mask by the mode over the filled rectangle (grown by the
// feather), which becomes the work rectangle. `filled` tells whether the
// seed lay inside and anything was taken; when not, the mask is untouched.
// 0, or -7001 when a row or the fill's stack cannot be had.
int16_t GrowWandRegion(ShortPoint seed, int mode, bool* filled);

// Ends the selection work and frees the tables.
void EndMagicWand();

// Tests: the next set-up finds no memory for its tables.
void FailNextMagicWandTablesForTesting();
