// Changing the selection by the colours it holds. Colours are compared by
// buckets of their top five bits per channel, so colours differing only in
// their three low bits count as one; four-channel pixels are judged by their
// red, green and blue.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

constexpr int16_t kSelectGrowCommand = 5087;
constexpr int16_t kSelectTrimCommand = 5088;
constexpr int16_t kSelectSimilarCommand = 5089;

// Progress text of the colour selections.
constexpr unsigned kColourSelectionProgressText = 5258;

// On the base plane (which must be current), by command:
// - 5087: adds every unselected pixel reachable from the selection's edge
//   through pixels whose colour occurs in the selection;
// - 5088: removes every selected pixel reachable from the selection's edge
//   through selected pixels whose colour occurs on the edge, then smooths
//   and feathers the mask by the selection build's options;
// - 5089 (and any other number): selects every pixel of the image whose
//   colour occurs in the selection, and nothing else.
// The edge is every selected pixel with an unselected neighbour (of eight)
// or on the selection rectangle's border. On success the selection
// rectangle is recomputed from the mask and the outline reset. 0; -7001
// when memory runs out or a row cannot be written (the mask may then be
// partly changed; the caller restores its undo version).
int16_t SelectByOutlineColors(ImageDescriptorRecord* image, uint16_t channelCode, int16_t command);

// Tests: the next colour selection finds no memory for its tables.
void FailNextColourSelectionForTesting();
