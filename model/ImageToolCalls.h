// What the image commands ask of the editing tools: the channel code an
// operation works on, the current colours as pixel values of an image, and
// lifting the selection into the floating plane.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// Modes of FloatSelection: lift and fill the vacated area with the colour,
// or lift a copy and leave the base plane as it is.
constexpr int kFloatSelectionCut = 0x101;
constexpr int kFloatSelectionCopy = 0x102;

// With the floating plane current (and a view code other than 0x80): 143,
// 135 or 129 by the image's depth; else the view code's low byte.
uint8_t GetOperationChannelCode(const ImageDescriptorRecord* image, uint16_t viewCode);

// The foreground (flag set) or background colour as a packed pixel value
// for the planes the view code names: the CMYK bytes when all four channels
// are viewed (0x0F), red, green and blue when the three colour channels are
// (0x07); otherwise the nearest palette entry of an indexed image, else the
// current grey level, in each of bytes 0, 1 and 2.
uint32_t GetPaintColorForImage(const ImageDescriptorRecord* image, uint16_t viewCode, int foreground);

// Lifts the base plane's selection rectangle (channels and mask) into the
// floating plane, which becomes current at the same place in the image;
// 0x101 also fills the selected pixels left behind with the colour. 0, or a
// negative status (the image unchanged).
int16_t FloatSelection(ImageDescriptorRecord* image, uint16_t viewCode, int mode, uint32_t colour);
// The editing tools' lift (a layer in the channel code's view, the cut filled
// through the mask) in place of the plain copy above; null goes back to it.
using FloatSelectionCall = int16_t (*)(ImageDescriptorRecord* image, uint16_t viewCode, int mode, uint32_t colour);
void SetFloatSelectionCall(FloatSelectionCall call);

// The blend controls of the floating plane, one record for the whole
// program. Its bytes (44, little-endian, field by field in this order) are
// also the payload of the controls' journal record.
struct FloatImageRange {
    uint16_t low = 0;
    uint16_t high = 255;
};
struct FloatImageControls {
    int32_t active = 1;         // 1 after a reset; compositing does not read it
    uint16_t opacity = 100;     // percent, 0 to 100
    uint16_t reserved = 0;
    uint16_t blendMode = 0;     // 0 normal, 1 lighten, 2 darken
    uint16_t isColourLayer = 0; // set by the controls dialog
    // [0] brightness, [1] red, [2] green, [3] blue: of the layer pixel
    // (first) and of the pixel under it (second).
    FloatImageRange firstRanges[4];
    FloatImageRange secondRanges[4];
};
constexpr int kFloatImageControlsBytes = 44;
constexpr uint16_t kFloatBlendNormal = 0;
constexpr uint16_t kFloatBlendLighten = 1;
constexpr uint16_t kFloatBlendDarken = 2;

FloatImageControls& GetFloatImageControls();
// Opacity 100, normal blending, every range 0 to 255, active 1.
void ResetFloatImageControls();
// The 44 bytes of the record.
void WriteFloatImageControls(const FloatImageControls& controls, uint8_t* bytes);
// The record from 44 bytes; false (and the record untouched) when a field
// lies outside its values: opacity above 100, a blend mode above 2, a range
// bound above 255 or a low bound above its high one.
bool ReadFloatImageControls(const uint8_t* bytes, FloatImageControls* controls);
// Copies a whole 44-byte record into the program's controls; false when
// ReadFloatImageControls refuses it.
bool SetFloatImageControls(const uint8_t* bytes);
// The controls' journal item (floating-plane category, operation 8, the 44
// bytes) appended to the image's journal while it records; 0, or -1 when
// the journal refused it.
constexpr uint16_t kFloatControlsOperation = 8;
int16_t AppendFloatControlsRecord(ImageDescriptorRecord* image, uint16_t viewCode);
