#include "model/PhotoCdReader.h"

#include <cstring>

#include "services/Status.h"

namespace {
int16_t g_photoCdResolution = kPhotoCdBase;
int16_t g_preferredPhotoCdResolution = kPhotoCdBase;
PhotoCdThumbnailReader g_photoCdThumbnailReader = nullptr;
} // namespace

void SetPhotoCdResolution(int16_t code) { g_photoCdResolution = code; }
int16_t GetPhotoCdResolution() { return g_photoCdResolution; }
int16_t GetPreferredPhotoCdResolution() { return g_preferredPhotoCdResolution; }
void SetPreferredPhotoCdResolution(int16_t code) { g_preferredPhotoCdResolution = code; }

int ReadPhotoCdImageInfo(const char*, ImagePlaneDescriptor*) { return 0; }

int16_t ReadPhotoCdDiscId(const char*, char identity[13])
{
    std::memset(identity, 0, 13);
    return kStatusNotSupported;
}

int ChoosePhotoCdDisc(const char*, std::string*) { return 0; }

int ReadPhotoCdThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    if (block != nullptr)
        *block = nullptr;
    return g_photoCdThumbnailReader != nullptr ? g_photoCdThumbnailReader(file, out, block) : 0;
}

void SetPhotoCdThumbnailReader(PhotoCdThumbnailReader reader) { g_photoCdThumbnailReader = reader; }
