// What the image commands ask of the editing tools: the channel code an
// operation works on, the current colours as pixel values of an image, and
// lifting the selection into the floating plane.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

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

// Converts the pixels of the source plane, with its selection mask, into the
// new plane (allocated, of its own depth and type, at least as large): the
// source palette (256 four-byte entries, red, green, blue, spare) is that of
// an indexed source, the target palette (the image's, 256 four-byte
// entries) that of an indexed new plane; either may be null. 0 or a
// negative status.
int16_t ConvertPlaneInto(ImagePlaneDescriptor* newPlane, const ImagePlaneDescriptor* source, uint8_t planeMask,
                         const uint8_t* sourcePalette, const uint8_t* targetPalette);

// The blend controls of the floating plane: opacity in percent, two mode
// words, eight colour ranges and whether they act.
struct FloatImageControls {
    int16_t opacity = 100;
    int16_t modes[2] = {};
    uint32_t ranges[8] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000,
                          0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
    int32_t enabled = 0;
};
FloatImageControls& GetFloatImageControls();
// Opacity 100, both modes 0, full colour ranges; the controls act.
void ResetFloatImageControls();
