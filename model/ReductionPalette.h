// The reduction palette: the one process-wide palette of at most 256
// colours, with its count and its inverse colour map (for every 5-5-5
// colour cell the index of the entry that stands for it), that saving to an
// indexed format, the clipboard and the mode conversion reduce colours
// with. One reduction is prepared at a time; its user frees it when done.
//
// The builders here are the small working forms: every palette chosen for
// an image's colours is the 6 x 6 x 6 cube of the web palette (components 0,
// 51, ..., 255) with its nearest-colour map, until the adaptive median-cut
// palette comes with the colour-reduction operations.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePalette;
struct ImagePlaneDescriptor;

// Chooses the palette and the inverse map for the pixels of the plane (null
// allowed); `flags` are the save options whose bits 13 and 14 choose the
// kind. 0, or -7001 when memory fails.
int16_t ChooseReductionPalette(const ImagePlaneDescriptor* plane, uint32_t flags);
// The palette an image brings of its own, by its type: none for bitmaps
// (type 0) and four-channel images (type 4); 256 greys for grey images
// (type 1); the image's own palette and count for indexed images (type 2);
// a palette chosen for the colours of the base plane otherwise. Grey and
// indexed palettes get no inverse map. 0, or -7001.
int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int colourCount, uint32_t method);

// 256 entries of red, green, blue and a spare byte; null when none is
// prepared.
const uint8_t* GetReductionPalette();
// 32768 entries; null when none is prepared.
const uint8_t* GetReductionInverseMap();
uint16_t GetReductionPaletteSize();
// Frees the palette and the map; 0.
int16_t FreeReductionPalette();

// 1 when the palette is the 6 x 6 x 6 web cube, in either order (the first
// eight blue and green steps at the start, or the same at the end counting
// backward), or when eleven sample entries all have web components; else 0.
int IsWebPalette(const ImagePalette* palette);
