// Converting an image to another colour mode in place: its base plane is
// replaced by one of the new depth and type. From a window the old plane
// stays as the undo version; without one it goes, so nothing can undo the
// conversion.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;

// Engine codes of the conversions.
constexpr int16_t kConvertToBilevelThreshold = 5250; // threshold at 128
constexpr int16_t kConvertToGrey = 5251;
constexpr int16_t kConvertToRgb = 5252;
constexpr int16_t kConvertToBitmap = 5253;            // grey error diffusion to black and white
constexpr int16_t kConvertToBilevelPattern = 5254;    // 4 x 4 threshold matrix
constexpr int16_t kConvertToQuarterGrey = 5255;       // grey at a quarter of the width and height
constexpr int16_t kConvertToCmyk = 5256;              // 32-bit CMYK (image type 4)
constexpr int16_t kConvertToIndexedNearest = 5258;    // nearest colour of the palette
constexpr int16_t kConvertToIndexedOrdered = 5259;    // 4 x 4 ordered dither onto the 6 x 6 x 6 cube
constexpr int16_t kConvertToIndexed = 5260;           // colour error diffusion
constexpr int16_t kConvertToGreyLevels = 5261;        // 16 grey levels in 8 bits (image type 8)
constexpr int16_t kConvertToRgbLevels = 5265;         // RGB quantised to 5 bits a channel (image type 9)
constexpr int16_t kConvertToRgbAlias = 5267;          // the same as 5252

// The palette size (8 to 256) and method (1 the uniform palette, 2 one
// chosen for the image's colours) of the next conversion to indexed colour.
// Every caller sets them before it converts; until one does they are 256
// and 1.
void SetIndexedConversionOptions(int16_t paletteSize, int16_t method);
struct IndexedConversionOptions {
    int16_t paletteSize;
    int16_t method;
};
IndexedConversionOptions GetIndexedConversionOptions();

// What one conversion makes: the destination type and depth, the channel
// bits of the plane mask, the pixel-transfer method, and whether the plane
// shrinks to a quarter of its width and height.
struct ModeConversionTarget {
    int16_t command;
    int16_t type;
    int16_t depth;
    uint8_t planeBits;
    uint32_t method;
    bool quarterSize;
};
// The target of an engine code; null for a code that converts nothing.
const ModeConversionTarget* FindModeConversionTarget(int16_t command);
// The destination plane of a conversion: a copy of the base plane with the
// target's type and depth, the high four plane-mask bits kept and the
// target's channel bits added, (depth x width + 7) / 8 bytes per row, and
// for the quarter size the width and height divided by 4 and both
// resolutions shifted right by 2. It names no tiled image yet. 1 when the
// code converts, else 0 (the destination is left alone).
int BuildModeConversionPlane(const ImagePlaneDescriptor& base, int16_t command, ImagePlaneDescriptor* destination,
                             uint32_t* method);

// Converts the image's colour mode by the engine code (5250 to 5267) and
// answers 0, or the failure (-7001, -7030, -12345 after a report, a
// tiled-memory status). A conversion to the type the image already has does
// nothing, except for an indexed image without the uniform palette going to
// the uniform palette. A floating layer is merged into the image first.
// `window` is the window that shows the image: the user's selection then
// stays (its mask converts with the pixels and it keeps its bounds), the
// window takes the new layout and zoomed size, every view and every other
// window of the image is refreshed, the image is marked changed, and undo
// brings the old plane back. Without a window the converted picture is
// wholly selected and the old plane and its versions are freed.
// A window that shows another image keeps the undo version but is left as
// it is (a save of another picture runs beside the user's window).
int16_t ConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);

// Converts every pixel of the source plane into the destination plane's
// tiled image (already made, of the destination's size) by the pixel
// transfer with the method; bilevel to grey at a smaller size with method 0
// averages 8 x 4 windows instead. The reduction palette, when one is
// prepared, and the palette of the image being converted go with the
// transfer. 0 or the failure (-7001 when the buffers cannot be had).
int16_t ConvertPlanePixels(const ImagePlaneDescriptor* source, const ImagePlaneDescriptor* destination,
                           uint32_t method);

// Another converter (a test's); null goes back to the built-in one, which
// stays reachable as DefaultConvertImageMode.
using ImageModeConverter = int16_t (*)(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
void SetImageModeConverter(ImageModeConverter converter);
int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
