// Converting an image to another colour mode in place: its base plane is
// replaced by one of the new depth and type, its undo versions go with the
// old plane.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Engine codes of the conversions.
constexpr int16_t kConvertToGrey = 5251;
constexpr int16_t kConvertToRgb = 5252;
constexpr int16_t kConvertToBitmap = 5253;
constexpr int16_t kConvertToIndexed = 5260;
constexpr int16_t kConvertToGreyLevels = 5261; // 16 grey levels in 8 bits (image type 8)
constexpr int16_t kConvertToRgbLevels = 5265;  // RGB quantised to 5 bits a channel (image type 9)
constexpr int16_t kConvertToCmyk = 5256;       // 32-bit CMYK (image type 4)

// The palette size and method (1 the web palette, 2 one chosen for the
// image's colours) of the next conversion with 5260.
void SetIndexedConversionOptions(int16_t paletteSize, int16_t method);
struct IndexedConversionOptions {
    int16_t paletteSize;
    int16_t method;
};
// What the last SetIndexedConversionOptions set (256 and 1 before any).
IndexedConversionOptions GetIndexedConversionOptions();

// Converts the image's colour mode by the engine code and answers 0, or
// -12345 after reporting the failure itself. 5252 turns an image of any
// depth into 24-bit RGB (an RGB image is left as it is). The conversions a
// save asks for (5251 grey, 5253 bitmap, 5260 indexed, 5261 grey levels,
// 5265 RGB levels) and 5256 CMYK (a CMYK image is left as it is) take an
// undo version first, so SwitchUndoVersion with
// 5040 brings the image back as it was; their dialogs and other methods come
// with the mode-conversion commands. Other codes are refused (-6015). An image with a floating selection is
// refused (-7034). The window, when given, is the one the command came from.
int16_t ConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);

// Another converter (a test's); null goes back to the built-in one, which
// stays reachable as DefaultConvertImageMode.
using ImageModeConverter = int16_t (*)(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
void SetImageModeConverter(ImageModeConverter converter);
int16_t DefaultConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code);
