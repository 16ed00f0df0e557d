// Quick thumbnails: the small previews some formats carry (a TIFF reduced
// image, a JPEG file's JFXX thumbnail, a Photo CD overview, a FlashPix
// file's thumbnail), read without decoding the full image; and the reader
// of file-type code 13, which opens a TIFF file's preview as an image of
// its own, or a built-in picture (bitmap 128) when the file holds none.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

class MediaFile;
struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

// The preview of the record's file by its file-type code, through its open
// codec handle (TIFF 0, JPEG 11, Photo CD 20) or the current file path
// (FlashPix 28): a moveable global block of top-down rows of *out's row
// bytes, with *out describing them; null for other codes and when the file
// holds no preview. `repack` is accepted for the callers that pass it and
// changes nothing; `entry` may be null.
HGLOBAL ReadQuickThumbnail(ImageDescriptorRecord* image, ImagePlaneDescriptor* out, int repack, MediaFile* entry);

// The reader set of code 13: 72 dpi in every case; a 24-bit preview reads
// as RGB, an 8-bit one as grey; previews of other depths and files without
// one give the built-in picture as 24-bit RGB.
extern const CodecCallbackSet kThumbnailPictureCallbacks;
int16_t ThumbnailPictureOpen(ImageCodecContext* context);
int16_t ThumbnailPictureRows(ImageCodecContext* context);
int16_t ThumbnailPictureClose(ImageCodecContext* context);

// The bitmap resource shown for a preview that is not there.
constexpr int kNoPreviewBitmap = 128;
