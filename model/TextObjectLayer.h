// The text objects (text boxes) an image carries over its pixels, as far as
// the image windows draw and ask about them.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// Draws the text objects of the window's image that meet `area` (zoomed
// coordinates of the window). The flags are those of the redraw: (0, 0, 1)
// after an image area was drawn. No image carries text objects yet, so
// nothing is drawn.
void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third);

// 1 while a text box is open for editing over the window; none is ever
// opened yet.
int IsTextEditOpen(const ImageWindowRecord* window);

// Closes the text box open over the window and commits its text; nothing
// when none is open.
void CommitTextEdit(ImageWindowRecord* window);

// Draws every text object of the image into its pixels on the planes of
// the mask, with an undo version first when `undo` is 1; 0 on success. The
// text tool that places text objects has not come yet, so an image has
// none to draw and the answer is 0; an image that carries a text-object
// block all the same is refused (-6015) rather than saved without its text.
// (This and the other text-object calls below go through TextObjectCalls.)
int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint8_t planeMask, int undo);
// The text-object block of an image is always this long.
constexpr uint16_t kTextObjectBlockBytes = 8836;

// Copies a text-object block of kTextObjectBlockBytes into the image's
// block, making the block when the image has none. A block whose count is
// not 0 to 8, whose selected index is not -1 or below the count, or one of
// whose objects lacks the terminator of its text, description or face is
// refused whole (false) and the image keeps the layer it had; false too
// when memory fails. With `rescale` (journal replays) every object's font
// height is scaled from its reference height to the image's height, which
// becomes the new reference; a reference height of 0 is the image's own.
bool CopyTextLayerIn(ImageDescriptorRecord* image, const void* block, int rescale = 0);
// True when the block keeps the rules above.
bool IsValidTextLayerBlock(const void* block);
// Rescales one object (1104 bytes) from its reference height to
// `imageHeight`; the text tool installs one that also refreshes the
// object's metrics. Null goes back to the plain scaling of the height.
using TextObjectRescaleCall = void (*)(void* object, int16_t imageHeight);
void SetTextObjectRescaleCall(TextObjectRescaleCall call);
// Copies the image's text-object block into the buffer of
// kTextObjectBlockBytes; false when the image has no whole block.
bool CopyTextLayerOut(const ImageDescriptorRecord* image, void* buffer);

// The image was cropped to `rect` (image pixels): text objects outside it
// go, the others are cut to it and moved into its coordinates, and their
// sizes refer to the new height. The block keeps up to eight objects of
// 1104 bytes after a count and the selected index; a box is four 16-bit
// values at byte 584 of an object, its reference height one at 562.
void ClipTextObjectsToRect(ImageDescriptorRecord* image, const ShortRect& rect);

// How the whole picture under the text objects changed its geometry: a
// point at `from` (old picture, in pixels) lands at `to` (new picture);
// around them the picture was scaled (a negative factor mirrors) and then
// turned by `angle` tenths of a degree, clockwise.
struct TextObjectMove {
    double fromX = 0, fromY = 0;
    double toX = 0, toY = 0;
    double xScale = 1, yScale = 1;
    int16_t angle = 0;
};
// The picture changed as `move` says and was `oldHeight` pixels high: each
// object's box keeps its place on the picture (its centre goes where the
// picture took it; its sides follow the scales, unturned, since the text
// stays level) and its text keeps its size on the picture (it follows the
// vertical scale); the sizes then refer to the new height. Objects stay
// even when they end up outside the picture.
void MoveTextObjectsWithImage(ImageDescriptorRecord* image, int16_t oldHeight, const TextObjectMove& move);

// Deletes the image's text objects and frees its text-object block.
void DeleteAllTextObjects(ImageDescriptorRecord* image);

// True when the image has a floating selection: its current plane is above
// the base plane and it is not an image held in its second plane (type 7).
bool HasFloatImage(const ImageDescriptorRecord* image);

// Whether the image has text objects at all, whether one is selected for
// editing, deleting the selected one (the code is the command that asks:
// 5045 clear, 5057 select none) and drawing it into the pixels with an
// undo version first when `undo` is 1, the object then removed. The text
// tool that places and selects text objects has not come yet: an image has
// none, none is ever selected, and deleting or rendering leaves the image
// as it is.
bool HasTextObjects(const ImageDescriptorRecord* image);
bool HasSelectedTextObject(const ImageDescriptorRecord* image);
void DeleteSelectedTextObject(ImageDescriptorRecord* image, int16_t code);
int16_t RenderSelectedTextObject(ImageDescriptorRecord* image, int undo);

// The calls behind the text-object functions above: the text tool installs
// its own (through the editing tools' call table, tools/EditToolCalls.h);
// until it does, the working bodies described above answer.
struct TextObjectCalls {
    bool (*hasTextObjects)(const ImageDescriptorRecord* image);
    bool (*hasSelectedTextObject)(const ImageDescriptorRecord* image);
    void (*deleteSelectedTextObject)(ImageDescriptorRecord* image, int16_t code);
    int16_t (*renderSelectedTextObject)(ImageDescriptorRecord* image, int undo);
    int16_t (*renderTextObjectsIntoImage)(ImageDescriptorRecord* image, uint8_t planeMask, int undo);
    void (*deleteAllTextObjects)(ImageDescriptorRecord* image);
};
// Installs the calls (copied); null goes back to the working bodies.
void SetTextObjectCalls(const TextObjectCalls* calls);
const TextObjectCalls& DefaultTextObjectCalls();
