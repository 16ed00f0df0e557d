// The FlashPix image store: FlashPix files (a structured storage, see
// formats/storage/CompoundFile.h) made and read by the FlashPix codec
// through the calls below, in the order a FlashPix library is driven:
// start, memory and mode values, create or open, information, properties
// with the thumbnail, status calls, rectangles written or read per
// resolution level, finishing an incomplete image, close, end.
//
// The file:
//   root (class 56616700-C154-11CE-8553-00AA00A1F95B)
//     "\005SummaryInformation"      the thumbnail (property 17, clipboard
//                                   data holding a 24-bit bitmap)
//     "Data Object Store 000001"
//       "\005Image Contents"        levels (0x01000000), full width and
//                                   height (0x01000002, 0x01000003); per
//                                   level n (id + n << 16): width, height
//                                   (0x02000000, 0x02000001) and colour
//                                   (0x02000002: 1, 3 channels, 0x00030000
//                                   + channel: red, green, blue)
//       "Resolution 0000" ...      one storage per level, 0000 the smallest
//         "Subimage 0000 Header"   28 bytes, then: header length, width,
//                                  height, tile count, tile width and
//                                  height (64), channels (3), offset of the
//                                  tile table (from byte 28), entry length
//                                  (16); each entry: offset (from byte 28
//                                  of the data stream), length, compression
//                                  (0 none, 1 one colour held in the
//                                  subtype's first three bytes, 2 JPEG),
//                                  subtype (JPEG: interleave, subsampling,
//                                  colour conversion 0, table index 0)
//         "Subimage 0000 Data"     28 bytes, then the tiles
//
// Every level is cut into 64 x 64 tiles (the right and bottom tiles as far
// as the level reaches), stored as RGB; each level halves the one above,
// rounding up, down to the first whose sides are both at most 64. The
// writer builds all levels from the rows as they come, holding one row of
// tiles per level, never the whole image; the reader decodes one row of
// tiles of the level it reads at a time. Other colour spaces, tile sizes,
// shared JPEG tables and compressions are refused.
#pragma once

#include <cstdint>
#include "platform/win/WinTypes.h"

struct FpxImage;

// How the caller's rows lie: three interleaved 8-bit components (red,
// green, blue) from `base`, `columnStride` bytes from pixel to pixel and
// `lineStride` from row to row.
struct FpxRowDescription {
    uint8_t* base = nullptr;
    int32_t columnStride = 3;
    int32_t lineStride = 0;
};

struct FpxImageInfo {
    uint32_t levels = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct FpxProperties {
    // The stored thumbnail, a device-independent bitmap (information header
    // and rows) of `thumbnailBytes` bytes, valid until the image is closed.
    bool hasThumbnail = false;
    const uint8_t* thumbnail = nullptr;
    uint32_t thumbnailBytes = 0;
};

// Compression options of FpxCreateImage.
constexpr int32_t kFpxCompressionNone = 0;
constexpr int32_t kFpxCompressionJpeg = 2;

// Results: 0 success; otherwise a store error.
constexpr int32_t kFpxOk = 0;
constexpr int32_t kFpxError = 1;
constexpr int32_t kFpxNotStarted = 2;

int32_t FpxStartLibrary();
int32_t FpxEndLibrary();
// The working memory (bytes) and the mode value the reader sets; kept, not
// otherwise used: the store's memory is its rows of tiles.
int32_t FpxSetMemoryValue(const uint32_t* bytes);
int32_t FpxSetModeValue(int32_t mode);

int32_t FpxCreateImage(const char* path, int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                       int32_t compression, FpxImage** handle);
// The same into an open file (a save's temporary file), which stays open.
int32_t FpxCreateImageInFile(HFILE file, int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                             int32_t compression, FpxImage** handle);
int32_t FpxOpenImage(const char* path, int32_t* width, int32_t* height, FpxImage** handle);
int32_t FpxGetImageInfo(FpxImage* image, FpxImageInfo* info);
int32_t FpxGetProperties(FpxImage* image, FpxProperties* properties);
// The further query: the size of a level (0 the smallest).
int32_t FpxGetLevelSize(FpxImage* image, uint32_t level, int32_t* width, int32_t* height);
// Status calls: the bytes the store holds, the images open, the last error.
int32_t FpxGetMemoryInUse(uint32_t* bytes);
int32_t FpxGetOpenImages(uint32_t* count);
int32_t FpxGetLastError(uint32_t* error);

// Writes rows top to bottom (inclusive), which must follow the rows written
// before; left 0 and right width - 1.
int32_t FpxWriteRectangle(FpxImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          const FpxRowDescription* rows);
// Reads rows of a level (0 the smallest); the rectangle must lie in it.
int32_t FpxReadRectangle(FpxImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t level,
                         const FpxRowDescription* rows);
// Completes the rows not written with black, so the file is whole.
int32_t FpxFinishIncomplete(FpxImage* image);
// Writes what is left (the levels' last tiles, headers, properties) and
// closes; the handle is gone after it, also on failure.
int32_t FpxCloseImage(FpxImage* image);

// The level count for a full size: 1 + the halvings (rounding up) until
// both sides are at most 64.
uint32_t FpxLevelCount(int32_t width, int32_t height);
