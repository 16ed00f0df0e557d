// Thumbnails of media entries made from an opened image: the catalogs make
// them for the pictures they list, and an entry asks for one when it has
// none of its own (MediaFile::BuildThumbnail).
#pragma once

class MediaFile;
struct ImageDescriptorRecord;

// The longer side of a thumbnail made here.
constexpr int kEntryThumbnailSide = 96;

// Reduces the 24-bit image to at most 96 pixels on its longer side and
// hands the rows to the entry (SetThumbnailBits). 1 when the entry has its
// thumbnail, 0 otherwise.
int MakeEntryThumbnail(MediaFile* entry, ImageDescriptorRecord* image);
