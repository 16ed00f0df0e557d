// The rows an image window shows, as the editing tools prepare them for
// the display renderer: the view read (all channels, one channel, the mask,
// a separate plane), the floating layer composited over the band, the
// tables of an adjustment being previewed, four-channel pixels turned to
// RGB, indexed pixels expanded through their palette, one channel of a
// four-channel image inverted, and, with the window's mask overlay on, the
// unselected pixels tinted in the window's colour (grey rows mark them for
// the display path instead). Installed in the display calls by
// InstallSelectionDisplay (SelectionOutlineDisplay.h).
#pragma once

#include <cstdint>

struct DisplayBandPlan;
struct DisplayRows;
struct ImageWindowRecord;
struct ShortRect;
struct TmmRegionBuffer;

// The window's view bit that shows colours as the printer would render them
// (through the print separation tables and back).
constexpr uint16_t kViewPrintColourPreview = 0x8000;

int16_t PrepareSelectionDisplayBands(ImageWindowRecord* window, DisplayBandPlan* plan);
const uint8_t* FillSelectionDisplayBand(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                                        const DisplayRows* handedIn);
void ReleaseSelectionDisplayBands(ImageWindowRecord* window, TmmRegionBuffer* buffer);

// The overlay's tint of `count` pixels of 4 bytes (mask, red, green, blue):
// a pixel whose mask byte is 0 becomes, per channel, tint + max(red, green,
// blue) / 2 (at most 255) where the tint channel is not 0, and 0 where it
// is. Other pixels stay.
void TintUnselectedPixels(uint8_t* pixels, int count, uint8_t red, uint8_t green, uint8_t blue);
// (mask, value) pairs to 7-bit levels, bit 7 set for unselected pixels when
// `overlay` is set.
void HalveGreyValues(const uint8_t* pairs, uint8_t* out, int count, bool overlay);
