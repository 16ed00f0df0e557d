// The entries of image files: an image file of any format (ImageEntry), a
// photo-page file (ImageFileEntry). The image entry finds the file-type code
// from the extension, confirms it by reading the header through the type's
// information reader (trying the main formats in a fixed order when that
// fails), supplies thumbnails and opens the file into an image record: the
// step through which every image document is loaded.
#pragma once

#include <string>

#include <cstdint>

#include "model/FileTypeCodes.h"
#include "model/MediaFile.h"

// The message shown for images deeper than 24 bits.
constexpr const char* kUnsupportedDepthMessage = "Unsupported image bit depth.";
// The progress text of opening a file of type t is this string plus t.
constexpr unsigned kOpenProgressStringBase = 5100;

// The order in which the formats are tried when a file's extension does not
// name its format.
constexpr int kFallbackFormatCount = 9;
extern const int16_t kFallbackFormats[kFallbackFormatCount];

// The information reader of a file type: it describes the file of the
// record's codec handle (at its start) in the record's base plane (depth,
// type, size, resolution) and may set the record's format options; 1 when
// the file is of its type. Readers of types read by name (Photo CD,
// FlashPix) take the record's path instead, with the entry's file closed.
// `argument` is the position of the type in the fallback order (0 when
// the extension named it).
using ImageInfoReader = int (*)(ImageDescriptorRecord* image, int argument);
// Sets the reader of a file type (null: the type has none and is never
// identified); the previous reader. BMP's is set from the start; the
// codecs of other formats register theirs when they start.
ImageInfoReader SetImageInfoReader(int16_t fileType, ImageInfoReader reader);

class ImageEntry : public MediaFile {
public:
    ImageEntry();
    explicit ImageEntry(const char* path);
    ~ImageEntry() override;

    int IdentifyFile() override;
    // The preview the file carries (QuickThumbnail.h) when it is of 8 or 24
    // bits; without one, the companion file's thumbnail (ThumbnailCompanion.h)
    // when it is at least as new as the file.
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;
    void FitRectToImage(RECT* rect) override;
    // 0, -1 (not opened, not converted or a size that cannot be made),
    // -12345 (reported, or an image deeper than 24 bits) or a reader's status.
    int16_t OpenIntoImage(ImageDescriptorRecord* image, const ShortRect* area, int resolutionKind,
                          const ImageSizeRequest* request) override;
    // The pages of a TIFF file (as the TIFF reader counts them) or of a DCX
    // file (its table); 1 for other files and when the file cannot be
    // opened.
    int GetPageCount() override;
    // The page (from 0) the next OpenIntoImage reads, for TIFF and DCX
    // files.
    void SelectPage(int index) override;
    int GetSelectedPage() override { return page_; }
    ImageEntry* AsImageEntry() override { return this; }

    // Sets the code from the extension (at most three letters after the last
    // dot, in any case); an unknown extension leaves it unchanged.
    virtual void SetTypeFromExtension();
    // Reads the header through the code's information reader; 1 on success.
    // On failure the code becomes 0x8000.
    virtual int ReadImageInfo(int argument);
    // The same as OpenIntoImage, under the name the documents know it by.
    int16_t OpenEntryIntoDocument(ImageDescriptorRecord* image, const ShortRect* area, int resolutionKind,
                                  const ImageSizeRequest* request)
    {
        return OpenIntoImage(image, area, resolutionKind, request);
    }

    int16_t GetFileType() const { return fileType_; }
    void SetFileType(int16_t code) { fileType_ = code; }
    int32_t GetFileOptions() const { return options_; }
    int32_t SetFileOptions(int32_t options) { return options_ = options; }
    int16_t GetBitsPerPixel() const { return bitsPerPixel_; }
    int16_t SetBitsPerPixel(int16_t value) { return bitsPerPixel_ = value; }
    int16_t GetColorType() const { return colorType_; }
    int16_t SetColorType(int16_t value) { return colorType_ = value; }
    int16_t GetWidth() const { return width_; }
    int16_t SetWidth(int16_t value) { return width_ = value; }
    int16_t GetHeight() const { return height_; }
    int16_t SetHeight(int16_t value) { return height_ = value; }
    int16_t GetHorizontalResolution() const { return xResolution_; }
    int16_t SetHorizontalResolution(int16_t value) { return xResolution_ = value; }
    int16_t GetVerticalResolution() const { return yResolution_; }
    int16_t SetVerticalResolution(int16_t value) { return yResolution_ = value; }

private:
    HGLOBAL ReadCompanionThumbnail(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth);

    int16_t fileType_ = kFileTypeUnknown;
    int32_t options_ = 0;
    int16_t page_ = 0;
    int16_t bitsPerPixel_ = 0;
    int16_t colorType_ = 0;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t xResolution_ = 0;
    int16_t yResolution_ = 0;
};

// A photo-page (template) file.
class ImageFileEntry : public MediaFile {
public:
    ImageFileEntry();
    explicit ImageFileEntry(const char* path);

    // 1 when the file starts with a template header of version 2.
    int IdentifyFile() override;
    HGLOBAL GetThumbnailBits(int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth) override;
};

// Lets the image documents make image entries (NewImageEntry,
// imagedoc/FileFormatCalls.h). InstallCodecFrame calls it.
void InstallImageEntries();

// The size an opening makes of an image of `width` x `height` pixels at
// `resolution` dots per inch for a size request, and the resolution it
// then has. -1 for a request with a zero size or resolution asked, or for
// a zero image size: nothing is divided by zero.
struct RequestedSize {
    int16_t width = 0;
    int16_t height = 0;
    uint16_t resolution = 0;
};
int ComputeRequestedSize(int16_t width, int16_t height, uint16_t resolution, const ImageSizeRequest& request,
                         RequestedSize* out);
// The Photo CD resolution code an opening asks for.
int16_t PhotoCdResolutionFor(int resolutionKind, const ImageSizeRequest* request);
