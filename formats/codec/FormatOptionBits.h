// The bits of an image's 32-bit file-type options word that the save
// options set and the writers read. The same bit means different things for
// different file types (0x80 is JPEG compression for TIFF; 0x100 and 0x200
// are the LZW kind for TIFF but transparency and interlacing for GIF), so
// every format has its own names and code tests the file type first.
#pragma once

#include <cstdint>

// TIFF: one compression choice, and always a thumbnail subfile.
constexpr uint32_t kTiffOptionThumbnail = 0x2;
constexpr uint32_t kTiffOptionUncompressed = 0x4;
constexpr uint32_t kTiffOptionCcittHuffman = 0x8;
constexpr uint32_t kTiffOptionPackBits = 0x20;
constexpr uint32_t kTiffOptionLzw = 0x40;          // with one of the two below
constexpr uint32_t kTiffOptionLzwPlain = 0x100;
constexpr uint32_t kTiffOptionLzwPredictor = 0x200;
constexpr uint32_t kTiffOptionJpeg = 0x80;         // quality as for JPEG files

// JPEG (and JPEG inside TIFF): the quality, 50 to 100 from the dialog.
constexpr int kJpegQualityShift = 16;
constexpr uint32_t kJpegQualityMask = 0x7Fu << kJpegQualityShift; // bits 16 to 22
// Set when the image was converted for this write: the writer's close
// switches it back (5040) and deletes the converted copy. The quality
// dialog clears it.
constexpr uint32_t kJpegOptionBit23 = 0x800000;
constexpr uint32_t JpegQualityBits(int quality)
{
    return (static_cast<uint32_t>(quality) << kJpegQualityShift) & kJpegQualityMask;
}
constexpr int JpegQualityOf(uint32_t options) { return static_cast<int>((options & kJpegQualityMask) >> kJpegQualityShift); }

// EPS and DCS.
constexpr uint32_t kEpsOptionBinary = 0x1; // the second encoding choice
constexpr uint32_t kEpsOptionPreview = 0x6;
constexpr uint32_t kDcsOptionSecondPass = 0x3000;

// GIF.
constexpr uint32_t kGifOptionTransparentIndexMask = 0xFF;
constexpr uint32_t kGifOptionTransparent = 0x100;            // GIF 89a with a transparent colour
constexpr uint32_t kGifOptionInterlaced = 0x200;
constexpr uint32_t kGifOptionTransparentBackground = 0x400;  // the background colour is the transparent one

// PICT. Embedded: the picture has no 512-byte header and starts at the
// file's position; read with no file handle, it is the block of the memory
// stream, laid out as a picture in memory (size word, frame, opcodes from
// byte 10). Thumbnail: the picture is a 120 x 120 page the image is scaled
// into. Any of the codec frame's reduction bits (0x1C00) writes a 24-bit
// image as 8-bit pixels.
constexpr uint32_t kPictOptionEmbedded = 0x1;
constexpr uint32_t kPictOptionThumbnail = 0x40000000;
constexpr int kPictThumbnailSide = 120;

// The save-option word of the preferences: the last TIFF choices (the
// position 0 to 5 of the compression button) for bitmaps and for other
// images, and the last EPS choices.
constexpr uint32_t kSavePrefTiffBitmapChoiceMask = 0x7;
constexpr int kSavePrefTiffOtherChoiceShift = 3;
constexpr uint32_t kSavePrefTiffOtherChoiceMask = 0x7u << kSavePrefTiffOtherChoiceShift;
constexpr uint32_t kSavePrefTiff40 = 0x40;
constexpr uint32_t kSavePrefTiff80 = 0x80;
constexpr uint32_t kSavePrefTiff100 = 0x100;
constexpr uint32_t kSavePrefEpsPreview = 0x200;
constexpr uint32_t kSavePrefEpsPreviewOther = 0x400;
constexpr uint32_t kSavePrefEpsBinary = 0x800;
constexpr uint32_t kSavePrefEps1000 = 0x1000;
