// The Photo CD reader set as the file layer sees it: the resolution a
// Photo CD image is read at, its information reader and the identity of
// the disc a path lies on. A Photo CD "drive" is the mount point holding
// the path. The readers themselves live in the layers above, which install
// them (PhotoCdAccessCalls); until then nothing is described and no disc
// identity is found.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

struct ImagePlaneDescriptor;

// Resolution codes, from the smallest (base / 16) to the largest (base x 16).
constexpr int16_t kPhotoCdBaseOver16 = 5194;
constexpr int16_t kPhotoCdBaseOver4 = 5195;
constexpr int16_t kPhotoCdBase = 5196;
constexpr int16_t kPhotoCdBaseTimes4 = 5197;
constexpr int16_t kPhotoCdBaseTimes16 = 5198;

// The resolution the next Photo CD read uses.
void SetPhotoCdResolution(int16_t code);
int16_t GetPhotoCdResolution();
// The resolution the user prefers for Photo CD images (base until chosen).
int16_t GetPreferredPhotoCdResolution();
void SetPreferredPhotoCdResolution(int16_t code);

// The Photo CD readers of the layers above; a null member answers "none".
struct PhotoCdAccessCalls {
    int (*readImageInfo)(const char* path, ImagePlaneDescriptor* out) = nullptr;
    int16_t (*readDiscId)(const char* path, char identity[13]) = nullptr;
    int (*chooseDisc)(const char identity[13], std::string* path) = nullptr;
};
// Null takes the calls away; a table with null members keeps the installed ones.
void SetPhotoCdAccessCalls(const PhotoCdAccessCalls* calls);
const PhotoCdAccessCalls& GetPhotoCdAccessCalls();

// Describes the Photo CD image of the path: 1, or 0 when it cannot.
int ReadPhotoCdImageInfo(const char* path, ImagePlaneDescriptor* out);
// The 12-byte identity of the disc holding the path into a 13-byte buffer
// (terminated); 0, or -6015 when there is no Photo CD disc there.
int16_t ReadPhotoCdDiscId(const char* path, char identity[13]);

// Lets the user pick, among the Photo CD discs at hand, the one whose
// identity is given (12 bytes); on a choice *path takes the picture's path
// on that disc (`path` holds its path on the recorded disc) and the answer
// is 1; 0 when no disc is chosen.
int ChoosePhotoCdDisc(const char identity[13], std::string* path);

// The thumbnail of the overview pack of the disc holding the open file: 1,
// *out describing it and *block a moveable global block of its top-down
// rows; 0 and no block when there is none or no reader is installed (null
// takes the reader away).
using PhotoCdThumbnailReader = int (*)(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block);
int ReadPhotoCdThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block);
void SetPhotoCdThumbnailReader(PhotoCdThumbnailReader reader);
