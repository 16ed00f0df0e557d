// The file information dialogs: what is known about a file of a contact
// sheet or an open document, by the kind of file. Every dialog shows the
// name, the creation and last-write date and time and, for files, the
// size; then
//   327 (mode 0) a Photo CD disc: its text, image count, version, sessions;
//   328 (mode 1) a Photo CD image: the disc's text and count, the image
//                pack's version, orientation and resolution, and the text of
//                the image's description file;
//   330 (mode 2) an image file: its kind of pixels, size in pixels, inches
//                and centimetres, resolution and file format;
//   329 (mode 3) a journal file: its operations, source file, tag and label;
//   331 (mode 4) a file with a count;
//   332 (mode 5) a photo page: its page size in inches and centimetres.
// The dialogs are dialog-kit dialogs of the resource library; OK closes
// them. A dialog that cannot be opened is not run.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "imaging/image/ImagePlaneDescriptor.h"

class MediaFile;
struct PhotoCdDiscInfo;
struct PhotoCdImageInfo;

constexpr int16_t kPhotoCdDiscInfoDialog = 327;
constexpr int16_t kPhotoCdImageInfoDialog = 328;
constexpr int16_t kJournalFileInfoDialog = 329;
constexpr int16_t kImageFileInfoDialog = 330;
constexpr int16_t kCountFileInfoDialog = 331;
constexpr int16_t kPhotoPageFileInfoDialog = 332;

// The name shown for something that has no file yet.
constexpr unsigned kStringUntitledFile = 8614;
// At most this much of a Photo CD image's description file is shown.
constexpr size_t kDescriptionTextLimit = 16384;

enum FileInfoMode : int16_t {
    kFileInfoPhotoCdDisc = 0,
    kFileInfoPhotoCdImage = 1,
    kFileInfoImage = 2,
    kFileInfoJournal = 3,
    kFileInfoCount = 4,
    kFileInfoPhotoPage = 5,
};

// What the open dialog shows, filled before it opens.
struct FileInfoBlock {
    std::string name;            // shortened to at most 55 characters
    time_t times[2] = {0, 0};    // creation and last write
    uint64_t size = 0;           // bytes; files of 4 GB and more keep their size
    bool fileUnread = false;     // the file could not be opened: no times, no size
    int16_t mode = kFileInfoImage;
    MediaFile* entry = nullptr;
    bool temporaryEntry = false; // the entry was made for the dialog and goes with it
    const PhotoCdDiscInfo* disc = nullptr;
    const PhotoCdImageInfo* photoCdImage = nullptr;
    bool planeGiven = false;     // `plane` overrides the entry's pixel description
    ImagePlaneDescriptor plane;
    int32_t pageWidthPoints = 0;
    int32_t pageHeightPoints = 0;
    int32_t count = 0;
};

void ShowPhotoCdDiscInfo(const PhotoCdDiscInfo* disc, const char* drivePath);
void ShowPhotoCdImageInfo(const PhotoCdDiscInfo* disc, const PhotoCdImageInfo* image, MediaFile* entry);
// With no entry (an image not yet saved) the name is string 8614, both
// times are the current time and the size is 0. A given plane overrides
// the entry's depth, type, size and resolutions.
void ShowImageFileInfo(MediaFile* entry, const ImagePlaneDescriptor* plane);
void ShowJournalFileInfo(MediaFile* entry);
void ShowCountFileInfo(MediaFile* entry, int32_t count);
// With no entry: string 8614, the current time and size 0.
void ShowPhotoPageFileInfo(MediaFile* entry, int32_t widthPoints, int32_t heightPoints);

// Opens the entry's file for reading and takes its name, creation and
// last-write times and its size into the block; the file is closed again.
// False, with the times and size 0 and `fileUnread` set, when it does not
// open: the dialog then leaves them blank rather than show them as facts.
bool ReadFileTimesAndSize(MediaFile* entry, FileInfoBlock* block);

// The block of the dialog open now (or last shown).
const FileInfoBlock& GetFileInfoBlock();

// One item of a file information dialog: its id and text, and whether it
// is an edit field (else a static text).
struct FileInfoItem {
    int16_t id;
    std::string text;
    bool edit;
};
// The items the block's dialog shows, in id order.
std::vector<FileInfoItem> BuildFileInfoItems(const FileInfoBlock& block);
// "1023 bytes", "  1.00 Kbytes", "  1.00 Mbytes".
std::string FormatFileSize(uint64_t size);
// The text of a description file: at most 16384 bytes of it, ending at the
// first NUL; empty when the file cannot be opened.
std::string ReadDescriptionText(const char* path);
