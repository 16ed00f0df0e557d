// The JPEG thumbnails of catalog entries: rows of at most 96 x 96 pixels
// (24-bit RGB, or 8-bit grey) coded into the 4,096-byte block behind each
// entry record, and decoded from it again. Both go through the JPEG codec's
// callbacks in memory mode, over an image of the engine, so the tiled
// memory must be running.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// The first quality tried, the step down while the stream does not fit
// and the lowest quality tried.
constexpr int kCatalogJpegFirstQuality = 95;
constexpr int kCatalogJpegQualityStep = 5;
constexpr int kCatalogJpegLowestQuality = 10;

enum class CatalogJpegStatus {
    Encoded,  // the stream fits the block
    TooLarge, // not even the lowest quality fits: the entry keeps no thumbnail
    Failed,   // the image or the coder could not be had
};

struct CatalogJpegResult {
    CatalogJpegStatus status = CatalogJpegStatus::Failed;
    int32_t length = 0; // bytes of the stream in the block
    int quality = 0;    // the quality it was coded at
    int rounds = 0;     // how many times the rows were coded
};

// Codes the rows (`rowBytes` apart; the sizes must pass
// IsCatalogThumbnailShape once packed) into `block` of `capacity` bytes,
// from quality 95 down in steps of 5 until the stream fits. Progress of
// the codec stays hidden meanwhile.
CatalogJpegResult EncodeCatalogThumbnail(const uint8_t* bits, int width, int rowBytes, int rows, int depth,
                                         uint8_t* block, uint32_t capacity);

// Decodes the stream at the open file's position into `pixels` (rows x
// row bytes, packed), with 3 bytes a pixel (red, green, blue) at depth 24
// and one grey byte at depth 8. False unless the stream holds a picture of
// exactly that width, that many rows and that depth.
bool DecodeCatalogThumbnail(HFILE file, int width, int rowBytes, int rows, int depth, uint8_t* pixels);
