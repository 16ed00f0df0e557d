// The selection outline block of an image: the memory in which the outline
// of the selection (the marching ants) is built for drawing.
#pragma once

struct ImageDescriptorRecord;

// The size of an outline block.
constexpr unsigned kSelectionOutlineBytes = 64 * 1024;

// Gives the image an outline block when it has none; false when the image
// is null or the memory cannot be had.
bool AllocateSelectionOutline(ImageDescriptorRecord* image);
// Frees the image's outline block, if any.
void FreeSelectionOutline(ImageDescriptorRecord* image);
