// What the text-object layer tells the undo store: the area of the image
// that differs between two states of the layer, for redrawing after an undo
// or redo that changed no pixels.
#pragma once

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

// The union of the boxes of the text objects that differ between the two
// blocks (either may be null), grown by 32 pixels; empty when none differ.
// The text objects come with the text tool: until then no box is known and
// the area is left empty, which the undo store takes as the whole image.
void TextLayerChangedArea(const BYTE* oldBlock, const BYTE* newBlock, ShortRect* area);
