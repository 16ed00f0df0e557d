// The paint family's kernel sets: blend, airbrush, marker, additive, colour
// replace, soften and sharpen, red eye, sample paint, pattern, smudge /
// diffuse / look-up, channel fill, clone and despeckle on one-byte planes,
// and the delegate hand-off. Each walks the Width x Height brush pixels,
// leaves pixels under a mask byte of 0 alone and weights the others by
// m + 1.
//
// Pixel layouts come from OptionFlags and the plane: colour sets handle
// three channels (four with kOptionFourBytePixels), one-byte sets one
// channel; with kOptionLeadingMaskByte each pixel begins with a mask byte
// that no kernel changes.
#pragma once

#include <cstdint>

#include "tools/BrushKernels.h"

constexpr uint16_t kOptionLeadingMaskByte = 0x4000;

// Colour planes.
extern const PaintKernelSet kPaintBlendColourKernel;
extern const PaintKernelSet kAirbrushKernel;
extern const PaintKernelSet kMarkerKernel;
extern const PaintKernelSet kAdditiveKernel;
extern const PaintKernelSet kColorReplaceColourKernel;
extern const PaintKernelSet kSoftenColourKernel;
extern const PaintKernelSet kSharpenColourKernel;
extern const PaintKernelSet kRedEyeKernel;
extern const PaintKernelSet kSamplePaintKernel;
extern const PaintKernelSet kPatternColourKernel;
extern const PaintKernelSet kSmudgeColourKernel;   // paint modes 3 smudge, 4 diffuse, 5 look-up
extern const PaintKernelSet kChannelFillColourKernel;
extern const PaintKernelSet kDelegateKernel;

// Planes below 24 bits.
extern const PaintKernelSet kPaintBlendByteKernel;
extern const PaintKernelSet kColorReplaceByteKernel;
extern const PaintKernelSet kSoftenByteKernel;
extern const PaintKernelSet kCloneByteKernel;
extern const PaintKernelSet kPatternByteKernel;
extern const PaintKernelSet kSmudgeByteKernel;
extern const PaintKernelSet kDespeckleByteKernel;

// The current colours the colour-replace kernel reads: foreground and
// background as four bytes, and their grey indices for planes below 24
// bits. Without a reader they are the program's current colours; a test
// may install its own.
struct PaintCurrentColors {
    uint8_t foreground[4] = {0, 0, 0, 0};
    uint8_t background[4] = {255, 255, 255, 0};
    uint8_t foregroundGrey = 0;
    uint8_t backgroundGrey = 255;
};
void SetPaintCurrentColorsReader(void (*reader)(PaintCurrentColors* out));
// The colour-replace tolerance: bits 21 to 28 of the preferences' option word.
int ColorReplaceTolerance();

// Red eye: hue runs 0..251; a pixel with hue above 240 or below 15 and a
// saturation above 150 loses its saturation and 80 of its value.
constexpr int kRedEyeHueTolerance = 15;
constexpr int kRedEyeSaturationThreshold = 150;
constexpr int kRedEyeValueDecrement = 80;

// Sample paint: whether a picked sample is held.
int IsPickedPatternReady();
uint16_t SamplePaintSeed();
void SetSamplePaintSeed(uint16_t seed);

// The delegate that paint mode 16 hands its stamps to. No delegate is
// registered in this program, so such strokes change nothing.
struct PaintStampDescriptor {
    int16_t width;
    int16_t height;
    const uint8_t* mask;
};
class PaintDelegate {
public:
    virtual ~PaintDelegate() = default;
    // Flag byte: 0x1 source region, 0x2 hue-saturation-value pixels, 0x4
    // luminance-chroma pixels. Margin in pixels (0..15).
    virtual uint8_t QueryFlags() = 0;
    virtual int QueryMargin() = 0;
    virtual void FirstStamp(uint8_t* work, const uint8_t* source, const PaintStampDescriptor& stamp, int stride,
                            int16_t x, int16_t y) = 0;
    virtual void Stamp(uint8_t* work, const uint8_t* source, const PaintStampDescriptor& stamp, int stride, int16_t x,
                       int16_t y) = 0;
    virtual void EndStroke() = 0;
};
void SetPaintDelegate(PaintDelegate* delegate);
PaintDelegate* GetPaintDelegate();

// Kernels whose stamps are only rows of brush pixels moving toward one
// target spread over the row, reading nothing around a row and no source,
// so that a stamp may be painted a row piece at a time where the pixels lie
// (pieces of a row called left to right give the bytes, and leave the noise
// cursor, of the whole row). The target pixel is the paint colour, or its
// first byte in every channel when `greyTarget`. `rows` paints `height`
// rows `stride` bytes apart toward the target pixel
// (one byte a channel) as the kernel paints its stamp, mask rows
// `maskStride` apart. With `pixelwise` each pixel's result depends on its
// own bytes and mask byte only (no noise is drawn), so any part of a stamp
// may be painted apart from the rest.
struct PaintRowRule {
    void (*rows)(uint8_t* pixels, int stride, const uint8_t* target, const uint8_t* mask, int maskStride, int width,
                 int height, int bytesPerPixel, int lead);
    bool colour;     // three or four channels (else one byte)
    bool greyTarget;
    bool pixelwise;
};
// The row rule of a kernel set's stamp entry, or null when its stamps need
// the whole region.
const PaintRowRule* FindPaintRowRule(KernelStampEntry stamp);

// Frees the sample, the smudge copy and the look-up table (engine shut-down).
void FreePaintKernelState();
