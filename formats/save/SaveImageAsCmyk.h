// Saving a CMYK copy of an image without keeping the conversion: the image
// is converted as a new version of its base plane, written, and returned to
// the version it had.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct OutputSettings;

// Converts the base plane to 32-bit CMYK, writes the image through
// SaveImageByType with the output settings and mode, and brings the image
// back to its previous version (the CMYK version is dropped, so no redo
// returns to it). The save's status, or the failure of the conversion
// (the image then is as it was).
int16_t SaveImageAsCmyk(ImageDescriptorRecord* image, const OutputSettings* output, int mode);
