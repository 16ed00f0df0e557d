// The GIF codec: GIF 87a and 89a files with one image, bilevel or 8-bit
// indices with a colour table, optionally interlaced, with an optional
// transparent colour. A reader and a writer set of the codec frame
// (file-type code 6) and the information reader that identifies GIF files.
// Headers and blocks go through the file handle; the image data through
// the codec buffer and the LZW coders in their GIF variant.
//
// Reading takes the colour table of the first image when it has one of its
// own, else the global table. A table of black and white (either order)
// with a minimum code size of 2 or less gives a bilevel image; everything
// else reads as 8-bit indices, grey when every entry is a grey. Interlaced
// rows go to the tiled image as they are decoded (StoreCodecRows), so no
// whole image is ever held. The options word tells what the file held
// beyond one plain image (the kGifFound... bits below, each with bit 31),
// the transparent colour and interlacing.
//
// Writing puts a global table of 2 (bilevel) or 256 entries, a graphic
// control extension and version 89a only with kGifOptionTransparent, and
// rounds bilevel widths up to a multiple of 8. An interlaced file needs its
// rows out of order: the rows the frame hands over are kept in a scratch
// tiled image and encoded in the four passes once the last one arrives.
#pragma once

#include <cstdint>

#include "formats/codec/ImageCodecContext.h"

// Options-word bits of GIF files. They overlap other formats' bits (TIFF's
// predictor, EPS's binary flag, the frame's colour reduction), so they are
// named here and only meant for file-type code 6.
constexpr uint32_t kGifOptionTransparentIndex = 0xFFu; // the transparent colour's index
constexpr uint32_t kGifOptionTransparent = 0x100u;     // 89a with a graphic control extension
constexpr uint32_t kGifOptionInterlaced = 0x200u;
// Writing: the transparent index follows the current background colour.
// Also one of the frame's reduction bits (kCodecOptionReduceColors).
constexpr uint32_t kGifOptionTransparentIsBackground = 0x400u;

// Reading: what the file held besides one plain image. Each comes with bit
// 31 (kGifFoundSomething).
constexpr uint32_t kGifFoundSomething = 0x80000000u;
constexpr uint32_t kGifFoundOtherVersion = 0xA0000000u;   // neither 87a nor 89a
constexpr uint32_t kGifFoundLocalTable = 0x90000000u;
constexpr uint32_t kGifFoundOtherExtension = 0x88000000u;
constexpr uint32_t kGifFoundDisposal = 0x84000000u;
constexpr uint32_t kGifFoundUserInput = 0x82000000u;
constexpr uint32_t kGifFoundDelay = 0x81000000u;
constexpr uint32_t kGifFoundComment = 0x80800000u;
constexpr uint32_t kGifFoundPlainText = 0x80400000u;
constexpr uint32_t kGifFoundApplication = 0x80200000u;
constexpr uint32_t kGifFoundFurtherImage = 0x80100000u;

extern const CodecCallbackSet kGifReaderCallbacks;
extern const CodecCallbackSet kGifWriterCallbacks;

// Reader set.
int16_t GifReaderOpen(ImageCodecContext* context);
int16_t GifReaderBeginPage(ImageCodecContext* context);
int16_t GifReaderReadRows(ImageCodecContext* context);
int16_t GifReaderClose(ImageCodecContext* context);
// Writer set.
int16_t WriteGifImage(ImageCodecContext* context);
int16_t GifWriterBeginPage(ImageCodecContext* context);
int16_t GifWriterWriteRows(ImageCodecContext* context);
int16_t GifWriterClose(ImageCodecContext* context);

// 1 when the open file reads as a GIF, with *out describing its image; 0
// otherwise. Touches neither the codec buffer nor the LZW decoder, so it
// may run while another file is open for reading.
int ReadGifImageInfo(HFILE file, ImagePlaneDescriptor* out);
