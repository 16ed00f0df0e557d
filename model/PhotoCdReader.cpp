/*
 * Holds two resolution codes and a set of replaceable function pointers at file scope, and
 * forwards Photo CD requests to whichever pointer is installed. With none installed, a request
 * gets a fixed answer instead of a call through null. The thumbnail reader is kept apart from the
 * call table, so resetting the table leaves it in place.
 */
#include "model/PhotoCdReader.h"

#include <cstring>

#include "services/Status.h"

namespace {
int16_t g_photoCdResolution = kPhotoCdBase;
int16_t g_preferredPhotoCdResolution = kPhotoCdBase;
PhotoCdThumbnailReader g_photoCdThumbnailReader = nullptr;
PhotoCdAccessCalls g_photoCdCalls;
} // namespace

void SetPhotoCdResolution(int16_t code) { g_photoCdResolution = code; }
int16_t GetPhotoCdResolution() { return g_photoCdResolution; }
int16_t GetPreferredPhotoCdResolution() { return g_preferredPhotoCdResolution; }
void SetPreferredPhotoCdResolution(int16_t code) { g_preferredPhotoCdResolution = code; }

void SetPhotoCdAccessCalls(const PhotoCdAccessCalls* calls)
{
    if (calls == nullptr) {
        g_photoCdCalls = PhotoCdAccessCalls{};
        return;
    }
    // Merged member by member: a table that sets only readDiscId replaces that one pointer and
    // leaves the other two as they were.
    if (calls->readImageInfo != nullptr)
        g_photoCdCalls.readImageInfo = calls->readImageInfo;
    if (calls->readDiscId != nullptr)
        g_photoCdCalls.readDiscId = calls->readDiscId;
    if (calls->chooseDisc != nullptr)
        g_photoCdCalls.chooseDisc = calls->chooseDisc;
}

const PhotoCdAccessCalls& GetPhotoCdAccessCalls() { return g_photoCdCalls; }

int ReadPhotoCdImageInfo(const char* path, ImagePlaneDescriptor* out)
{
    return g_photoCdCalls.readImageInfo != nullptr ? g_photoCdCalls.readImageInfo(path, out) : 0;
}

int16_t ReadPhotoCdDiscId(const char* path, char identity[13])
{
    // Cleared first, so the buffer is an empty string when no reader is installed, and a reader
    // that writes just 12 bytes leaves the 13th as terminator.
    std::memset(identity, 0, 13);
    return g_photoCdCalls.readDiscId != nullptr ? g_photoCdCalls.readDiscId(path, identity) : kStatusNotSupported;
}

int ChoosePhotoCdDisc(const char* identity, std::string* path)
{
    return g_photoCdCalls.chooseDisc != nullptr ? g_photoCdCalls.chooseDisc(identity, path) : 0;
}

int ReadPhotoCdThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    // The caller may pass no block pointer. Nulling it first means a 0 answer without a reader
    // leaves no stale handle behind; *out is not touched then.
    if (block != nullptr)
        *block = nullptr;
    return g_photoCdThumbnailReader != nullptr ? g_photoCdThumbnailReader(file, out, block) : 0;
}

void SetPhotoCdThumbnailReader(PhotoCdThumbnailReader reader) { g_photoCdThumbnailReader = reader; }
