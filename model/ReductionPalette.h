// The reduction palette: the one process-wide palette of at most 256
// colours, with its count and its inverse colour map (for every 5-5-5
// colour cell the index of the entry that stands for it), that saving to an
// indexed format, the clipboard and the mode conversion reduce colours
// with. One reduction is prepared at a time; its user frees it when done.
//
// Two kinds of palette are built. The uniform ones are colour cubes (226
// colours for 8 bits: the 6 x 6 x 6 cube and the ten greys it lacks; 125
// for 7 bits; smaller cubes below) and a fixed table of 16 colours; their
// inverse maps are written box by box, without any distance search. The
// adaptive one is a median cut over the 5-5-5 histogram of a plane's
// pixels, which for 256 colours keeps 15 key colours (black, white, mid
// grey, the primaries and their mixes) once the plane has enough colours;
// its inverse map is the exact nearest-colour map.
#pragma once

#include <cstdint>

// The screen palette services (the colour cubes of the screen palette and
// the fitting of the screen layout to an indexed image) belong with the
// reduction palette's services; the display below builds with them.
#include "imaging/display/ScreenPaletteFill.h"

struct ImageDescriptorRecord;
struct ImagePalette;
struct ImagePlaneDescriptor;

// The progress text of the colour count an adaptive palette starts with.
constexpr unsigned kCountingColoursText = 5113;

// Chooses the palette and the inverse map for the pixels of the plane:
// flag 0x2000 the uniform 226 colours, else 0x4000 the uniform 125, else
// the adaptive palette of up to 256 colours (the plane is read only then;
// planes of other depths than 1, 8 and 24 get the uniform 226 colours).
// 0, -7001 (memory, or a plane without pixels) or -12345 (cancelled).
int16_t ChooseReductionPalette(const ImagePlaneDescriptor* plane, uint32_t flags);
// The worker: `method` with bit 0 the uniform palette of `bits` (8: 226
// colours, 7: 125, 6: 64, 5: 27, 4: the 16-colour table, else 8), else the
// median cut aiming at 2 to the power `bits` (3 to 8) colours. Frees the
// palette and map of an earlier build first. 0, -7001 or -12345.
int16_t BuildReductionPalette(const ImagePlaneDescriptor* plane, int bits, uint32_t method = 0);
// The palette an image brings of its own, by its type: none for bitmaps
// (type 0) and four-channel images (type 4); 256 greys for grey images
// (type 1); the image's own palette and count for indexed images (type 2);
// a palette built for the base plane otherwise (bits from the colour
// count). Grey and indexed palettes get no inverse map. 0, or -7001.
int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int colourCount, uint32_t method);

// 256 entries of red, green, blue and a fourth byte; null when none is
// prepared.
const uint8_t* GetReductionPalette();
// 32768 entries; null when none is prepared.
const uint8_t* GetReductionInverseMap();
uint16_t GetReductionPaletteSize();
// Frees the palette and the map; 0.
int16_t FreeReductionPalette();
// Copies the palette into an indexed image (its count and entries).
void StoreReductionPaletteInImage(ImageDescriptorRecord* image);
// The inverse map: the existing one, else a new exact map of the record's
// colours (the reduction palette is not touched); null without memory.
// FreeReductionPalette frees it.
const uint8_t* GetInverseMapForPalette(const ImagePalette* palette);
// The entry of an indexed image's palette nearest to the colour (the first
// of equally near ones); 0 for images of other types.
int NearestImagePaletteIndex(const ImageDescriptorRecord* image, const uint8_t* rgb);
// Turns `count` indexes into red, green, blue with the reduction palette;
// with `withMask` each pixel is a mask byte and an index and becomes the
// mask byte and the colour. Runs from the last pixel, so source and
// destination may be one buffer.
void ExpandIndexedRow(uint8_t* destination, const uint8_t* source, int count, int withMask);

// 1 when the palette is the 6 x 6 x 6 web cube, in either order (the first
// eight blue and green steps at the start, or the same at the end counting
// backward), or when eleven sample entries all have web components; else 0.
int IsWebPalette(const ImagePalette* palette);

// What a plane's colours are: how many different ones (counted up to 257,
// so 257 means more than 256), whether all are greys, and whether all are
// black or white.
struct PlaneColourSummary {
    int colours = 0;
    bool grey = true;
    bool blackAndWhite = true;
};
// Reads the plane's pixels (1-, 8- and 24-bit planes; an 8-bit plane counts
// as grey). 0, or -7001 when they cannot be read.
int16_t SummarisePlaneColours(const ImagePlaneDescriptor* plane, PlaneColourSummary* summary);
