// The entry of an image file of any format: its file-type code and options
// word, and opening the file into an image record.
#pragma once

#include <cstdint>

#include "formats/FileTypeCodes.h"
#include "formats/MediaFile.h"

// What an opening asks for when the image is to be made a certain size:
// the mode (0 none, 1 fit both sides, other values fit the longer side),
// the resolution in dots per inch, whether that resolution is kept, and the
// size in pixels.
struct ImageSizeRequest {
    int32_t mode = 0;
    uint16_t resolution = 0;
    int32_t keepResolution = 0;
    int16_t width = 0;
    int16_t height = 0;
};

// The file's codec is chosen by its file-type code; the codecs are not part
// of the program yet, so an image entry opens nothing (OpenIntoImage
// answers -1) until they are.
class ImageEntry : public MediaFile {
public:
    ImageEntry() { SetKind(kEntryKindImage); }
    explicit ImageEntry(const char* path) : ImageEntry() { SetFileName(path); }

    int16_t GetFileType() const { return fileType_; }
    void SetFileType(int16_t code) { fileType_ = code; }
    int32_t GetFileOptions() const { return options_; }
    int32_t SetFileOptions(int32_t options) { return options_ = options; }

private:
    int16_t fileType_ = kFileTypeUnknown;
    int32_t options_ = 0;
};
