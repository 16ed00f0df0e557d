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
// Leaves the text object selected over the window unselected. No text
// object is ever selected yet, so nothing happens.
void DeselectTextObject(ImageWindowRecord* window);
// Gives the selected text object over the window the current foreground
// colour, drawing it again when `redraw` is 1. No text object is ever
// selected yet, so nothing happens.
void SetTextColorFromCurrent(ImageWindowRecord* window, int redraw);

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
// block, making the block when the image has none; false when memory fails.
bool CopyTextLayerIn(ImageDescriptorRecord* image, const void* block);
// Copies the image's text-object block into the buffer of
// kTextObjectBlockBytes; false when the image has no whole block.
bool CopyTextLayerOut(const ImageDescriptorRecord* image, void* buffer);

// The image was cropped to `rect` (image pixels): text objects outside it
// go, the others are cut to it and moved into its coordinates, and their
// sizes refer to the new height. The block keeps up to eight objects of
// 1104 bytes after a count and the selected index; a box is four 16-bit
// values at byte 584 of an object, its reference height one at 562.
void ClipTextObjectsToRect(ImageDescriptorRecord* image, const ShortRect& rect);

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
