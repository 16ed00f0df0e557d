// The converters of the display path: per-row functions that turn rows of
// an image into the screen's format, and the choice of them. Blit converters
// fill a tile row of the screen's own layout; row converters dither rows the
// screen cannot take (colour and grey on palette, 16-colour and monochrome
// screens) into a chunk of screen rows first. Not for use outside
// imaging/display.
#pragma once

#include <cstdint>

#include "imaging/display/DisplayPath.h"

// On 32-bit screens the tiles go out as 32-bit DIB rows (blue, green, red,
// 0), the screen's own layout, so the device copies them without another
// conversion.
constexpr int kTilePixelBytes = 4;

// What the converters read besides their rows. The display path fills the
// row fields when a display begins; the tables stay between displays and
// are rebuilt when what they were built for changes.
struct ConverterContext {
    const ImagePalette* palette = nullptr; // colours of indexed rows
    bool markerView = false;               // marked pixels shown in the window's colour
    uint8_t* scratch = nullptr;            // one slice of 4-byte pixels and 16 bytes more
    uint8_t cubeRemap[256] = {};           // cube index of the dither kernel -> device index
    uint8_t levelTable[256] = {};
    int levelTableLevels = 0;
    // Each channel's part of the cube index the ordered kernel makes, by
    // the kernel's matrix cell (row phase x 4 + column phase): a pixel's
    // cube index is the sum of its three parts (kept to a byte).
    uint8_t cubeParts[16][3][256] = {};
    uint8_t sixteenTable[256] = {};
    int sixteenTableKind = -1; // 1 built for the 16-colour screen, 0 for others
};

using BlitConverter = void (*)(const ConverterContext& context, const uint8_t* source, uint8_t* destination,
                               int count);
using RowConverter = void (*)(const ConverterContext& context, const uint8_t* source, uint8_t* destination,
                              int count, int ditherRow, int ditherColumn);

// The blit converter for rows on a screen of `screen` bits; `converting`
// when the rows are a chunk the row converter made.
BlitConverter ChooseBlitConverter(const DisplayRows& rows, int screen, bool converting);
// The row converter for rows on the screen; null when the blit converts.
RowConverter ChooseRowConverter(const DisplayRows& rows, int screen);

// Tables of the dithering converters, each rebuilt only when needed.
void BuildLevelTable(ConverterContext& context, int levels);
// The cube index the ordered kernel produces (5- or 6-level addressing)
// translated to a device index; after the screen palette was realised.
void BuildCubeRemap(ConverterContext& context, int levels);
void BuildSixteenColorTable(ConverterContext& context);
