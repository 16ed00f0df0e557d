#include "formats/ThumbnailCompanion.h"

void WriteThumbnailCompanion(MediaFile*, const void*, int16_t, int16_t, int16_t, int16_t) {}
