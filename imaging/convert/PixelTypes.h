// Pixel layouts of the conversion engine and of typed images, and the
// dithering choices for indexed and 1-bit targets.
#pragma once

#include <cstdint>

// A pixel layout code. The converter factory takes it as a 32-bit value and
// refuses anything outside 0 .. 10 and code 6.
using PixelType = int32_t;

constexpr PixelType PixelRgb = 0;      // red, green, blue bytes
constexpr PixelType PixelBgr = 1;      // blue, green, red bytes
constexpr PixelType PixelGrey = 7;     // one byte, 0 black .. 255 white
constexpr PixelType PixelIndexed = 9;  // one byte, an index into the rows' palette
constexpr PixelType PixelBilevel = 10; // 8 pixels a byte, first pixel in the top bit, set = white
// Codes 2, 3, 4, 5 and 8 are reserved: accepted, with only the same-type copy
// defined. Code 6 is not a pixel type.
constexpr PixelType PixelTypeCount = 11;

constexpr bool IsConvertiblePixelType(PixelType type)
{
    return type >= 0 && type < PixelTypeCount && type != 6;
}

// Colour channels (bytes) of one pixel of a layout; 1-bit rows count 1.
constexpr int PixelColorBytes(PixelType type)
{
    return (type == PixelRgb || type == PixelBgr) ? 3 : 1;
}

// Bytes of a packed 1-bit row of `columns` pixels.
constexpr int BilevelRowBytes(int columns)
{
    return (columns + 7) / 8;
}

// Which dithering stage a converter to an indexed or 1-bit target gets.
using DitherKind = int32_t;

// Indexed targets: 0 nearest colour, 5 error diffusion, anything else an
// ordered dither to the 6 x 6 x 6 colour cube at the start of the palette.
constexpr DitherKind DitherNearestColor = 0;
constexpr DitherKind DitherDiffuseColor = 5;
constexpr DitherKind DitherColorCube = 3;
// 1-bit targets: 0 fixed threshold at 128, 2 serpentine error diffusion,
// anything else the 4 x 4 dispersed ordered dither.
constexpr DitherKind DitherThreshold = 0;
constexpr DitherKind DitherDiffuseBilevel = 2;
constexpr DitherKind DitherOrderedBilevel = 1;
