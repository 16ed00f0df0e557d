// Typed text into pixels: the text becomes the image's floating layer, a
// rectangle filled with the text colour whose mask is the rendered text. It
// is laid out as a block in its text box, or character by character along
// the path in the selection point list, each character turned to follow it.
// A shadow and an outline are passes of their own, before the text. With
// the text-object code (53) each pass is merged into the image at once.
//
// Path positions are kept in 1/16 pixel in 32-bit fields, so a path may lie
// anywhere in the largest image.
#pragma once

#include <cstdint>
#include <vector>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
class TextStyle;

namespace textlayer {

// The layer flags of a text layer, and of one the text tool keeps apart.
constexpr uint16_t kTextLayerFlags = 0x1100;
constexpr uint16_t kTextLayerSecondFlags = 0x1900;

// 1: the text as a block in its box; 2: along the selection's path.
constexpr int kTextModeBlock = 1;
constexpr int kTextModePath = 2;

// 1 for code 53, when the selection point list cannot be had or holds one
// point (a click); else 2.
int GetTextMode(int16_t code);

// A point in 1/16 pixel.
struct PathPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// Where a character sits on the path: from its start to its end point.
struct PathChord {
    PathPoint start;
    PathPoint end;
};

// The advances of the characters in pixels: each character's width, less
// the kerning with the character after it (the pair measured together,
// minus the second alone). `measure` gives a string's width.
using TextWidthCall = int (*)(const void* context, const char* text, int length);
std::vector<int> TextAdvances(const char* text, int length, TextWidthCall measure, const void* context);
// Walks the path (pixel points) placing one chord per advance; answers the
// number of characters placed (0 when not even the first fits).
int LayoutTextOnPath(const std::vector<int>& advances, const ShortPoint* path, int count,
                     std::vector<PathChord>* chords);
// The turn of a chord in tenths of a degree (0 to 3599, y downwards).
int16_t CharAngle(const PathChord& chord);
// The character's box of the given size round the chord's centre (pixels).
ShortRect CharBox(const PathChord& chord, int16_t width, int16_t height);

// The shadow's offset: |lfHeight| / 8 of the style's font.
int16_t ShadowOffset(const TextStyle* style);

// Makes the floating plane a copy of the base plane sized for one pass (the
// text box, 2 pixels larger each way with `outline`, moved by `offset`;
// along a path the union of the turned character boxes) and gives it
// pixels; a layer deeper than 8 bits becomes 8-bit grey unless the view is
// 135 or 143. 0, or -7001 (view 128, nothing fits, no memory).
int16_t SizeTextLayer(ImageDescriptorRecord* image, uint8_t view, TextStyle* style, int outline, int16_t offset,
                      int16_t code);

// The render behind the text-to-selection call (TextMask.h): `viewWord`'s
// low byte is the view code, `point` the click, `code` the engine tool
// code. Failures return the image to its previous undo version. Answers 0,
// or the failing status (already handled).
int16_t RenderTextIntoLayer(ImageDescriptorRecord* image, uint16_t viewWord, ShortPoint point, TextStyle* style,
                            int16_t code);

// Puts the text layer down on the window's image.
void PlaceTextLayer(ImageWindowRecord* window);

// Makes RenderTextIntoLayer the text-to-selection call; the engine start
// calls it.
void InstallTextLayerRender();

} // namespace textlayer
