// The FlashPix codec (file-type code 28): images read and written through
// the FlashPix store (FpxStore.h) for the codec frame, the header-only
// reader of the image entries and the thumbnail of the quick thumbnails.
//
// Images are 24-bit RGB both ways (the frame converts others before
// writing). The store works on paths, not on the context's file: the
// writer takes the image record's path, the readers the current file path
// (imaging/image/CurrentFilePath.h). The reader reads at the full-size
// level; opening and closing a file puts its access and write times back
// as they were (this system cannot set a creation time).
//
// Statuses: -1 when the file cannot be created, -6015 when it cannot be
// opened or a rectangle cannot be read or written.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

extern const CodecCallbackSet kFpxReaderCallbacks;
extern const CodecCallbackSet kFpxWriterCallbacks;

int16_t FpxWriterOpen(ImageCodecContext* context);
int16_t FpxWriterWriteRows(ImageCodecContext* context);
int16_t FpxWriterClose(ImageCodecContext* context);
int16_t FpxReaderOpen(ImageCodecContext* context);
int16_t FpxReaderReadRows(ImageCodecContext* context);
int16_t FpxReaderClose(ImageCodecContext* context);

// The level the reader reads at: the halvings (rounding up) from the full
// size until both sides are at most 64, which is the full size's index
// counted from the smallest level.
uint32_t FpxFullLevelIndex(int32_t width, int32_t height);
// The last level index the reader chose (for the tests and the fuzzer).
uint32_t FpxReaderLevel();

// Describes the file at the current path: 1 and *out, or 0.
int ReadFpxImageInfo(ImagePlaneDescriptor* out);
// A preview of at most 96 x 96 pixels of the file at the current path:
// the stored thumbnail when it is a sound 24-bit bitmap, else the largest
// level within 96 x 96. 1 with *out (depth 24, RGB) and *block, a moveable
// global block of top-down RGB rows; 0 and no block on any failure.
int ReadFpxThumbnail(ImagePlaneDescriptor* out, HGLOBAL* block);
