// Copies of images that belong to nobody yet.
#pragma once

struct ImageDescriptorRecord;

// An independent copy of an image: a record of its own with a new serial,
// no owner and no journal, pixels cloned copy-on-write but with no undo
// versions and outside the source's version chain, a floating plane merged
// in, its own text-object block and no selection outline. Null on failure,
// with nothing left behind.
ImageDescriptorRecord* CloneImageRecord(const ImageDescriptorRecord* image);
