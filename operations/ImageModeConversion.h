// Converting an image to another colour mode in place: its base plane is
// replaced by one of the new depth and type, its undo versions go with the
// old plane.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Engine code of the conversion to 24-bit RGB.
constexpr int16_t kConvertToRgb = 5252;

// Converts the image's colour mode by the engine code and answers 0, or
// -12345 after reporting the failure itself. 5252 turns an image of any
// depth into 24-bit RGB (an RGB image is left as it is); the conversions to
// bitmap, grey and indexed colour come with the mode-conversion commands and
// are refused (-6015) until then. An image with a floating selection is
// refused (-7034). The window, when given, is the one the command came from.
int16_t ConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);

// Another converter (a test's); null goes back to the built-in one, which
// stays reachable as DefaultConvertImageMode.
using ImageModeConverter = int16_t (*)(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
void SetImageModeConverter(ImageModeConverter converter);
int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
