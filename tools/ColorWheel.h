// The hue and saturation wheel: a disc of 121 x 121 pixels in a dialog, hue
// round the disc (0 along +x, counter-clockwise), saturation from grey at
// the centre to full colour at the rim, every pixel at one brightness.
//
// A wheel is two images of the same geometry, 4 bytes a pixel, rows of 484
// bytes: the template (inside flag, engine hue 0..251, saturation, value)
// and the rendered image (spare, red, green, blue) that is drawn and that
// mouse points are read from. ColorWheelView keeps both with the wheel's
// place in its dialog and the record it is drawn through.
//
//   ColorWheelView& wheel = SharedColorWheel();
//   CreateColorWheel();                        // 0, or -7001
//   PlaceColorWheel(dialog, itemRect);
//   DrawColorWheel();
//   DrawColorWheelMarker(hue, saturation);     // inverting: twice removes it
//   if (HitTestColorWheel(point, &hue, &saturation)) ...
//   FreeColorWheel();
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

constexpr int kColorWheelSize = 121;
constexpr int kColorWheelRowBytes = kColorWheelSize * 4;
constexpr int kColorWheelBytes = kColorWheelRowBytes * kColorWheelSize; // 58564
constexpr int kColorWheelRadius = 60;

// Angle of (x, y) in whole degrees 0..360 (y grows upwards), linear within
// each octant in the ratio of the smaller to the larger coordinate; 0 for
// (0, 0), 360 on the positive x axis.
int16_t WheelAngle(int16_t x, int16_t y);

// Fills a template (kColorWheelBytes) with the disc at value 255.
void BuildColorWheelTemplate(uint8_t* wheelTemplate);
// The value byte of every inside pixel becomes percent x 255 / 100.
void SetWheelBrightness(uint8_t* wheelTemplate, int16_t percent);
// Converts the template's HSV into the rendered image's RGB, all pixels.
void RenderColorWheel(const uint8_t* wheelTemplate, uint8_t* rendered);

// One wheel and where it is drawn.
struct ColorWheelView {
    uint8_t* wheelTemplate = nullptr;
    uint8_t* rendered = nullptr;
    // The wheel's top-left in dialog client coordinates.
    int16_t left = 0;
    int16_t top = 0;
    // The display record (its window the dialog) and its 24-bit descriptor.
    ImageWindowRecord display;
    ImageDescriptorRecord descriptor;
};

// Margin ((right - left) - 121) / 2, at least 1, added to the item's left
// and top; the record is pointed at the dialog's window and client size.
void PlaceWheelView(ColorWheelView& view, HWND dialog, const ShortRect& item);
// The rendered image at the wheel's place, through the display path.
void DrawWheelView(ColorWheelView& view);
// The inverting ellipse marker for hue (degrees) and saturation (percent).
void DrawWheelViewMarker(ColorWheelView& view, int16_t hue, int16_t saturation);
// The marker's centre in dialog coordinates.
ShortPoint WheelMarkerCentre(const ColorWheelView& view, int16_t hue, int16_t saturation);
// True when the dialog point lies on an inside pixel of the wheel; then
// `offset` holds the pixel's byte offset in both images.
bool WheelPixelAt(const ColorWheelView& view, ShortPoint point, int32_t* offset);

// ---- The shared wheel (floating palette, colorize) -------------------------------

ColorWheelView& SharedColorWheel();
// Allocates both images, builds the template at brightness 100 and renders
// it, with the busy indication up meanwhile. 0, or -7001 when memory is
// short (nothing is kept then).
int16_t CreateColorWheel();
void FreeColorWheel();
// The names the floating palette knows them by.
inline int16_t PrepareColorWheelBuffers() { return CreateColorWheel(); }
inline void ReleaseColorWheelBuffers() { FreeColorWheel(); }
void PlaceColorWheel(HWND dialog, int16_t left, int16_t top, int16_t right, int16_t bottom);
void DrawColorWheel();
void DrawColorWheelMarker(int16_t hue, int16_t saturation);
// A point on the disc moves the marker there and stores the pixel's hue
// (360 becomes 0) and saturation: 1. Anywhere else: 0, nothing changes.
int16_t HitTestColorWheel(ShortPoint point, int16_t* hue, int16_t* saturation);
