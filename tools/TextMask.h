// Turning a text object into pixels: the font at image scale, the anchor
// from the alignment, and the layout handed to the selection's text
// renderer, which calls back the measuring and mask routines here.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
class TextStyle;

// A one-bit block of text: rows top to bottom, the highest bit of a byte the
// leftmost pixel, 1 a text pixel.
struct TextMask {
    int16_t width = 0;
    int16_t bytesPerRow = 0; // (width + 7) / 8
    int16_t height = 0;
    HGLOBAL bits = nullptr;  // bytesPerRow x height bytes
};

// What the text layout hands to the selection's text renderer: the object
// at `anchor` (left, centre or right of the box's top by its alignment).
constexpr int16_t kRenderTextObjectCode = 53;

namespace textlayer {

// Renders the object into the image's pixels on the given planes. 0 when
// the font cannot be made; else -12345 once the user cancelled the
// progress display, 0 otherwise.
int16_t RenderTextObject(ImageDescriptorRecord* image, uint16_t planes, TextStyle* style);

// The style's text block as a one-bit mask of its box; with `outline` and
// without `noMargin` two pixels wider and higher, the text drawn round the
// centre. 1 on success.
int RenderTextMask(const TextStyle* style, TextMask* mask, int unused, int outline, int noMargin);
int FreeTextMask(TextMask* mask);
// The extent of one line in the style's font; italic adds a slant of cy / 8.
int MeasureTextLine(const TextStyle* style, const char* text, int16_t* width, int16_t* height);
// 1 plus the line feeds that have a character after them.
int16_t CountTextLines(const char* text);
void LineBreaksToSpaces(char* text);
int TextLength(const char* text);
// The font at image scale of a render under way for the style; null when
// none runs.
HFONT RenderFontOf(const TextStyle* style);

// The selection's text renderer lays the text out and puts it into the
// image. Until it is installed the answer refuses the work (-6015, told to
// the user) rather than drop the text silently.
using RenderTextToSelectionCall = int16_t (*)(ImageDescriptorRecord* image, uint16_t planes, ShortPoint anchor,
                                              TextStyle* style, int16_t code);
void SetRenderTextToSelection(RenderTextToSelectionCall call); // null: the default
int16_t RenderTextToSelection(ImageDescriptorRecord* image, uint16_t planes, ShortPoint anchor, TextStyle* style,
                              int16_t code);

} // namespace textlayer
