// Independent copies of images: a duplicate whose pixels are copy-on-write
// clones of the source's, a copy at another pixel size, a 1-bit copy made
// through the pixel transfer, and freeing such copies again. The copies are
// registered image records that own their pixels.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"

// What a caller wants of a resampled copy: the resolution (pixels per inch,
// both directions) and the new width; the height follows the width ratio.
struct ResampleTarget {
    uint16_t resolution = 0;
    int16_t width = 0;
};

// A duplicate sharing the source's pages until either is written; a floating
// plane is merged into the copy's base plane. Null on failure.
ImageDescriptorRecord* DuplicateImage(const ImageDescriptorRecord* source);
// A copy at target->width (mode 1: a 1-bit copy of a deeper source). A null
// target or the source's own width gives a duplicate; an image with a floating
// plane is refused. Null on failure.
ImageDescriptorRecord* ResampleImage(const ImageDescriptorRecord* source, const ResampleTarget* target, int mode);
ImageDescriptorRecord* ResampleToBitmap(const ImageDescriptorRecord* source, const ResampleTarget* target);
// Frees the base plane's pixels with their reservation and versions, then the
// record with its text layer. Null is ignored.
void FreeImage(ImageDescriptorRecord* image);

// The floating-plane services of the editing tools: merging plane 2 into
// plane 1 and discarding plane 2 (answering 1 for a pasted layer). Until the
// editing tools install theirs, plane 2's pixels are copied over plane 1 at
// plane 2's origin where plane 2's mask is set, and the discard frees plane 2
// and makes plane 1 current.
struct FloatImageServices {
    void (*merge)(ImageDescriptorRecord* image) = nullptr;
    int (*discard)(ImageDescriptorRecord* image) = nullptr;
};
void SetFloatImageServices(const FloatImageServices* services);
void MergeFloatImage(ImageDescriptorRecord* image);
int DiscardFloatImage(ImageDescriptorRecord* image);

// The selection display flags as an undo or redo step that made a pasted
// plane current found them (CacheSelectionDisplayFlags of the selection
// state keeps them here): the discard of that plane answers 1 when their
// bit 0 (the mask overlay) is clear.
void SetCachedDisplayFlags(uint16_t flags);
uint16_t GetCachedDisplayFlags();
