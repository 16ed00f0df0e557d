// What the text-object layer tells the undo store: the area of the image
// that differs between two states of the layer, for redrawing after an undo
// or redo that changed no pixels.
#pragma once

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

// The union of the boxes of the text objects that differ between the two
// blocks (either may be null), grown by 32 pixels; empty when none differ,
// which the undo store takes as the whole image. Objects present in only one
// block count with their box; objects at the same index differ when their
// style, font and text bytes (the first 1081) do.
void TextLayerChangedArea(const BYTE* oldBlock, const BYTE* newBlock, ShortRect* area);
