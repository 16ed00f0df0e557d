// What the contact-sheet contents ask of subsystems above them: the Photo CD
// access (discs, their image entries and identities) and the rendering of
// photo pages. Each is a table the owning subsystem installs at start-up;
// without it no folder is a Photo CD disc and a photo page has no picture
// (its item shows the placeholder).
#pragma once

#include <cstdint>

class MediaFile;
struct ImageDescriptorRecord;

// The Photo CD identity of a disc: 12 characters.
constexpr int kPhotoCdDiscIdLength = 12;

struct ContactSheetPhotoCdCalls {
    // The folder pattern a content lists is offered: 1 when it lies on a
    // Photo CD disc, with the open disc's handle (not 0), its image count
    // and its identity (12 characters and a terminator).
    int (*openDisc)(const char* folder, int32_t* handle, int16_t* imageCount, char* discId) = nullptr;
    void (*closeDisc)(int32_t handle) = nullptr;
    // The entry of image `number` (1-based) of the open disc, or null.
    MediaFile* (*makeImageEntry)(const char* path, int32_t handle, int number) = nullptr;
    // The identity of the disc now in the drive of `path`; 0 when no disc
    // can be read there.
    int (*readDiscId)(const char* path, char* discId) = nullptr;
    // The path and resolution code the next Photo CD open takes.
    void (*setOpenImage)(const char* path, int resolutionCode) = nullptr;
    // The information dialogs of a disc (for a drive folder) and of an image.
    void (*showDiscInfo)(int32_t handle, const char* drivePath) = nullptr;
    void (*showImageInfo)(int32_t handle, MediaFile* entry) = nullptr;
};
// Null takes the calls away.
void SetContactSheetPhotoCdCalls(const ContactSheetPhotoCdCalls* calls);
const ContactSheetPhotoCdCalls& GetContactSheetPhotoCdCalls();

struct ContactSheetPageCalls {
    // The photo page of the entry rendered at the resolution into a new
    // 24-bit image the caller owns; null when it cannot be rendered.
    ImageDescriptorRecord* (*renderPage)(MediaFile* entry, int dotsPerInch) = nullptr;
};
void SetContactSheetPageCalls(const ContactSheetPageCalls* calls);
const ContactSheetPageCalls& GetContactSheetPageCalls();

// Resolution codes of a Photo CD open.
constexpr int kPhotoCdFullResolution = 5195;
constexpr int kPhotoCdScreenResolution = 5197;
