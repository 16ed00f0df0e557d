// The selection border: the selection replaced by a band of a given width
// around its edge.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

constexpr unsigned kSelectionBorderProgressText = 5261;

// Replaces the base plane's selection by the band of `width` pixels along
// its edge: the selected pixels (mask 128 and above) with an unselected
// four-neighbour are kept, then widened to a width x width square
// neighbourhood, width / 2 of it after the edge pixel (right and down) and
// the rest before it. A width below 1 makes a band of 1. The selection
// rectangle is recomputed over the band's reach and the outline reset. 0,
// or the status of the filter that failed.
int16_t MakeSelectionBorder(ImageDescriptorRecord* image, int width);

// The same command under the name other parts of the program know it by.
inline int16_t GrowShrinkMask(ImageDescriptorRecord* image, int width) { return MakeSelectionBorder(image, width); }

// The row and column functions of the band's widening, for a window of
// `before` bytes before and `after` bytes after each output byte; exposed
// for the benchmark.
void SetSelectionBorderWindow(int before, int after);
void SelectionBorderRow(uint8_t* destination, const uint8_t* sourceCentre, int count);
void SelectionBorderColumns(uint8_t* destination, const uint8_t* const* rows, int bytes);
