// A picture made from an image record for a photo page: what a picture
// frame of the page shows once the picture is dropped into it.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

class ITmplImage {
public:
    // The picture of `image` at the given resolutions (pixels per inch).
    // The record stays the caller's. `error` is non-zero when no picture
    // could be made of it: no record, or a record without pixels.
    ITmplImage(ImageDescriptorRecord* image, int16_t xResolution, int16_t yResolution, int32_t flags);
    virtual ~ITmplImage() = default;
    ITmplImage(const ITmplImage&) = delete;
    ITmplImage& operator=(const ITmplImage&) = delete;

    // Frees the picture; nothing may use it afterwards.
    virtual void Release();

    ImageDescriptorRecord* Image() const { return image_; }
    int16_t XResolution() const { return xResolution_; }
    int16_t YResolution() const { return yResolution_; }

    int32_t error = 0;

private:
    ImageDescriptorRecord* image_;
    int16_t xResolution_;
    int16_t yResolution_;
};
