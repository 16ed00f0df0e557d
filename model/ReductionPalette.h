// The reduction palette: the one process-wide palette of at most 256
// colours, with its count and its inverse colour map (for every 5-5-5
// colour cell the index of the entry that stands for it), that saving to an
// indexed format, the clipboard and the mode conversion reduce colours
// with. One reduction is prepared at a time; its user frees it when done.
//
// Two kinds of palette are built: the 6 x 6 x 6 cube of the web palette
// (components 0, 51, ..., 255) with its nearest-colour map, and a palette
// chosen for a plane's own colours. A plane of at most 256 colours gets
// exactly its colours (in increasing red, green, blue order), so that
// nothing of it changes when it is reduced; a plane of more gets a
// median-cut palette over its 5-5-5 colour histogram.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePalette;
struct ImagePlaneDescriptor;

// Chooses the palette and the inverse map for the pixels of the plane (null
// allowed); `flags` are the save options whose bits 13 and 14 choose the
// kind: 0x2000 or 0x4000 (or no plane, or a plane whose colours cannot be
// read) the web cube, else the plane's own colours. 0, or -7001 when memory
// fails.
int16_t ChooseReductionPalette(const ImagePlaneDescriptor* plane, uint32_t flags);
// The palette of the plane's own colours aiming at 2 to the power `bits`
// (3 to 8) entries: its exact colours when it has no more than that, else
// the median cut. 0, or -7001 (also for a plane without pixels).
int16_t BuildReductionPalette(const ImagePlaneDescriptor* plane, int bits);
// The palette an image brings of its own, by its type: none for bitmaps
// (type 0) and four-channel images (type 4); 256 greys for grey images
// (type 1); the image's own palette and count for indexed images (type 2);
// a palette chosen for the colours of the base plane otherwise. Grey and
// indexed palettes get no inverse map. 0, or -7001.
int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int colourCount, uint32_t method);

// 256 entries of red, green, blue and a spare byte; null when none is
// prepared.
const uint8_t* GetReductionPalette();
// Whether the prepared palette holds every colour of the plane it was
// chosen for exactly; then ExactReductionIndex names each colour's entry.
bool IsReductionPaletteExact();
// The entry of the colour in an exact palette, -1 for a colour it lacks.
int ExactReductionIndex(uint8_t red, uint8_t green, uint8_t blue);
// 32768 entries; null when none is prepared.
const uint8_t* GetReductionInverseMap();
uint16_t GetReductionPaletteSize();
// Frees the palette and the map; 0.
int16_t FreeReductionPalette();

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
