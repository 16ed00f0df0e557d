// Companion thumbnail files: a small image stored beside a picture (the
// extension made of '!' and two letters of the picture's, services/FilePath.h)
// so that folders of slow formats show their thumbnails at once.
#pragma once

#include <cstdint>

class MediaFile;

// Stores the thumbnail bits as the entry's companion file when the
// preferences ask for companion files. Writing them is not part of the
// program yet: nothing is written.
void WriteThumbnailCompanion(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes, int16_t height,
                             int16_t depth);
