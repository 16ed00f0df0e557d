// What the image documents and the entries ask of the file layer: opening
// and reading an image file by its file type, writing an image by its file
// type, the Save As dialog and the image Open dialog, making image entries
// and reading what they know of their files, companion thumbnails. The
// documents reach the file layer's entries only through these calls; the
// file layer installs them when it starts (InstallCodecFrame), and until it
// does, the calls below open, write and choose nothing.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class MediaFile;
struct ImageDescriptorRecord;

// Engine codes of the Save As dialog: save under the current name, save
// with a new name.
constexpr int16_t kSaveUnderCurrentName = 5004;
constexpr int16_t kSaveWithNewName = 5005;

// Writes the image to the file of its codec handle in the format of its
// file type with its format options; non-negative on success. Nothing is
// written (-6015) while no writer is installed.
int16_t SaveImageByType(ImageDescriptorRecord* image);
// The Save As dialog and the save that follows for the image (engine code
// 5004 or 5005, the dialog mode, the document's media entry); the document
// data adopts what was written. Nothing is saved (-12345, as for a
// cancelled dialog) while no dialog is installed.
int16_t SaveImageAsDialog(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile* entry);
// The image Open dialog: a new entry for the chosen file, the caller's to
// release; null when nothing was chosen (always, while no dialog is
// installed).
MediaFile* ChooseImageFile();
// The image Open dialog for an existing image entry: on a choice the entry
// takes the chosen file; 1, or 0 when nothing was chosen (always, while no
// dialog is installed).
int ChooseImageFileForMediaEntry(MediaFile* entry);
// A new entry for the image file at the path (not yet identified), the
// caller's to release; null while the file layer is not installed or when
// memory runs out. The documents make their image entries only through
// this: the entry classes belong to the file layer.
MediaFile* NewImageEntry(const char* path);

// The codec memory stream (a moveable block read and written like a file,
// used by the BMP codec for packed bitmaps): attaching takes the block and
// its first `size` bytes (null: the block cannot be locked, or no stream is
// installed); detaching hands the block back trimmed to what was written,
// possibly moved (null after a failed growth, or with no stream installed).
BYTE* AttachCodecMemoryStream(HGLOBAL block, uint32_t size);
HGLOBAL DetachCodecMemoryStream();

// What an image entry knows of its file (its file type and options, and
// the image the file holds).
struct ImageEntryFacts {
    int16_t fileType = 0;
    int32_t fileOptions = 0;
    int16_t bitsPerPixel = 0;
    int16_t colorType = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t xResolution = 0;
    int16_t yResolution = 0;
};
// 1 with the facts when the entry is one of the file layer's image entries,
// else 0 (always, while the file layer is not installed).
int GetImageEntryFacts(const MediaFile* entry, ImageEntryFacts* facts);
// Gives an image entry its file type and format options; nothing for other
// entries.
void SetImageEntryFileType(MediaFile* entry, int16_t fileType, int32_t fileOptions);
// Runs the image entry's information reader on its opened file: 1 when it
// described the image (the facts then hold it), 0 otherwise.
int ReadImageEntryInfo(MediaFile* entry, int argument);
// Writes the thumbnail rows as the companion file of the entry's file: 1
// when written, 0 otherwise.
int WriteEntryThumbnailCompanion(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes,
                                 int16_t height, int16_t depth);

// Palette files: the floating colour palette saved to the file, or the
// file's palette loaded into it and the active indexed image; 1 on success,
// 0 on failure and while the file layer is not installed.
int LoadPaletteFromFile(const char* path);
int SavePaletteToFile(const char* path);

// Tells the user in plain words why the file at the path cannot be opened
// (a format not read, a variant, too large, damaged): 1 when told, 0 while
// the file layer is not installed.
int ReportRefusedFile(const char* path);

struct FileFormatCalls {
    // The codec frame's read: open the image's file and describe the image;
    // read its pixels into the planes allocated since; give up an opened
    // read whose pixels will not be read.
    int16_t (*openImageByType)(ImageDescriptorRecord* image) = nullptr;
    int16_t (*readImageBands)(ImageDescriptorRecord* image) = nullptr;
    void (*abandonOpenedImage)() = nullptr;
    int16_t (*saveImageByType)(ImageDescriptorRecord* image) = nullptr;
    int16_t (*saveImageAsDialog)(ImageDescriptorRecord* image, int16_t code, int mode, MediaFile* entry) = nullptr;
    MediaFile* (*chooseImageFile)() = nullptr;
    MediaFile* (*newImageEntry)(const char* path) = nullptr;
    BYTE* (*attachMemoryStream)(HGLOBAL block, uint32_t size) = nullptr;
    HGLOBAL (*detachMemoryStream)() = nullptr;
    int (*chooseImageFileForEntry)(MediaFile* entry) = nullptr;
    int (*loadPaletteFile)(const char* path) = nullptr;
    int (*savePaletteFile)(const char* path) = nullptr;
    int (*imageEntryFacts)(const MediaFile* entry, ImageEntryFacts* facts) = nullptr;
    void (*setImageEntryFileType)(MediaFile* entry, int16_t fileType, int32_t fileOptions) = nullptr;
    int (*readImageEntryInfo)(MediaFile* entry, int argument) = nullptr;
    int (*writeThumbnailCompanion)(MediaFile* entry, const void* bits, int16_t width, int16_t rowBytes,
                                   int16_t height, int16_t depth) = nullptr;
    void (*reportRefusedFile)(const char* path) = nullptr;
};
// Installs the file layer's calls; a null table, or a null member, leaves
// that call doing nothing.
void SetFileFormatCalls(const FileFormatCalls* calls);
// The calls installed; members not installed are null.
const FileFormatCalls& GetFileFormatCalls();
