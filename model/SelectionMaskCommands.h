// Commands on an image's selection mask (the mask plane of its base plane).
// The selection tools bring the rest of the commands; what is here are the
// two that replace the whole mask.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ShortRect;

constexpr int kInvertSelectionCommand = 8;
constexpr int kSelectAllCommand = 17;
constexpr int kSelectNoneCommand = 18;

// 17 fills the mask with 255 and makes the whole plane the selection
// rectangle; 18 fills it with 0 and leaves an empty selection rectangle.
// 8 inverts every mask byte and makes the whole plane the selection
// rectangle. The second argument is not used. Any other command changes
// nothing.
// 0, or the tiled memory's negative status.
int16_t ApplySelectionMaskCommand(ImageDescriptorRecord* image, int layout, int command);

// The feather amount the user set for Feather (before it is scaled to the
// image); 10 until set.
int16_t GetFeatherAmount();
void SetFeatherAmount(int16_t amount);

// Select by colour (5087 grow to similar colours, 5088 similar colours
// anywhere, 5089 by the outline's colours): the selection by colour comes
// with the selection tools; until then it answers -6015 and the caller
// rolls its undo step back.
int16_t SelectByOutlineColors(ImageDescriptorRecord* image, uint16_t viewCode, int16_t code);
// Before a colour selection on an image with a floating plane: the plane is
// merged into the image and dropped; `area` receives the part of the image
// it covered. Answers 1 when the whole image must be redrawn, else 0.
int SettleFloatForColorSelection(ImageDescriptorRecord* image, uint16_t viewCode, ShortRect* area);

// The border width the user set for Border (before it is scaled to the
// image); 8 until set.
int16_t GetBorderAmount();
void SetBorderAmount(int16_t amount);
// Makes the selection a band of `width` pixels along its edge. The band
// comes with the selection tools; until then it answers -6015 and the caller
// rolls its undo step back.
int16_t MakeSelectionBorder(ImageDescriptorRecord* image, uint16_t viewCode, int width);
