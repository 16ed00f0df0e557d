// The Photo CD reader (file-type code 20) over PhotoCdPack: image packs
// read at Base/16, Base/4 or Base as 24-bit RGB, their thumbnails from the
// disc's overview pack (or from the pack's smallest size), the disc's
// overview and identity, and the disc layout a path lies on:
//
//   <disc>/PHOTO_CD/INFO.PCD           disc information and identity
//   <disc>/PHOTO_CD/OVERVIEW.PCD       a small picture of every image
//   <disc>/PHOTO_CD/IMAGES/IMGnnnn.PCD the image packs
//
// A disc is the mount point holding a path; names on it are looked up
// without regard to case.
#pragma once

#include <cstdint>
#include <string>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kPhotoCdReaderCallbacks;

// The reader set. The pack is the one at the record's path (the current
// file path without a record).
int16_t BeginPhotoCdRead(ImageCodecContext* context);
int16_t ReadPhotoCdRows(ImageCodecContext* context);
int16_t EndPhotoCdRead(ImageCodecContext* context);

// The resolution index a resolution code asks for, and its dots per inch.
int PhotoCdIndexForCode(int16_t code);
int PhotoCdDotsPerInch(int index);
// The rows of one band at an index for a picture of `height` rows.
int PhotoCdBandRows(int index, int height);

// Describes the pack at the path at the current resolution: 1, or 0.
int DescribePhotoCdImage(const char* path, ImagePlaneDescriptor* out);

// What an overview pack tells of its disc.
struct PhotoCdDiscRecord {
    int32_t overview = 0;  // the open overview's handle
    int16_t imageCount = 0;
    uint8_t version[2] = {};       // information record bytes 8 and 9
    uint32_t values[2] = {};       // its 32-bit values at 22 and 26
    uint8_t sessionByte = 0;       // its byte at 37
    char identity[13] = {};        // 12 characters and a terminator
};

// Opens the overview of the disc a path lies on when the path's folder is
// the disc itself, its PHOTO_CD folder or its IMAGES folder: 1 and the
// record (close it with ClosePhotoCdOverview), else 0.
int OpenPhotoCdOverview(const char* path, PhotoCdDiscRecord* record);
void ClosePhotoCdOverview(int32_t handle);
// The image count of an open overview; 0 for an unknown handle.
int PhotoCdOverviewImageCount(int32_t handle);

// The image number of a pack's path: the four characters before its
// extension, leading zeros skipped; 0 when they are not all digits.
int PhotoCdImageNumberOf(const char* path);

// The thumbnail of image `number` of an open overview: 1, *out describing
// it and *block a moveable block of top-down R, G, B rows; 0 otherwise.
int MakeOverviewThumbnail(ImagePlaneDescriptor* out, HGLOBAL* block, int32_t overview, int number);
// The thumbnail of the pack at the current file path: from the disc's
// overview when there is one, else from the open pack's smallest size.
int MakePhotoCdThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block);

// The 12-byte identity of the disc the path lies on into a 13-byte
// buffer: 0, or -6015 (the buffer empty) when it cannot be read.
int16_t ReadPhotoCdDiscIdentity(const char* path, char identity[13]);
// The disc folder of a path (the mount point holding it, ending with '/');
// empty when none.
std::string PhotoCdDiscRoot(const char* path);
// A file or folder under a disc root by its names in any case; empty when
// it is not there.
std::string FindOnPhotoCd(const std::string& root, const char* const* names, int count);

// Installs the reader set, the thumbnail reader and the information reader.
void InstallPhotoCdReader();
