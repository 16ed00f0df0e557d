// The operations of the image commands that work on the current layer of an
// image: clearing the selection, cropping to it, and the filters, flips and
// fills that the image operations bring later.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

constexpr int16_t kLayerClearSelection = 5045;
constexpr int16_t kLayerCropToSelection = 5051;

// 5045 fills the selected pixels of the base plane with the background
// colour under an undo version (rolled back when the fill fails); 5051 crops
// the image to the current plane's selection. The other codes are not part
// of the program yet and answer -6015 with the image untouched. 0, or the
// failing step's status.
int16_t ApplyOperationToLayer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t code);
