// The pixel transfer engine: copies a rectangle of one image plane into
// another plane of possibly different size, depth and type. It scales
// through the region transform, converts between bitmap, grey, indexed, RGB
// and four-channel pixels, reduces colours, composites masked pixels over
// the background colour and hands every finished band of rows to a
// callback, which usually writes it into the destination image. One
// transfer runs at a time.
//
// The second half is the family of converters: band converters working in
// place on width x rows pixels (the with-mask forms keep the leading mask
// byte of every pixel), and row converters for the file readers and writers.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/Status.h"

// Reduction flags of the caller.
constexpr uint32_t kTransferReductionFlags = 0x71CFC;
constexpr uint32_t kTransferDiffuseToBitmap = 0x10;
constexpr uint32_t kTransferReduceTo24 = 0x1C00;
constexpr uint32_t kTransferAdaptiveBitmap = 0x70000;
constexpr uint32_t kTransferCompositeMask = 0x80000;

// Given the region buffer that holds the band just produced: its rectangle is
// the band's place in the destination, its rows and columns the band's size
// and its requested planes the destination layout. Negative stops.
using TransferRowCallback = int (*)(TmmRegionBuffer* buffer);

// The engine's progress service as transfers use it: waiting messages are let
// through (PumpProgressMessages), answering -12345 once the user cancelled,
// and the percentage goes to UpdateProgress with its mode.
int PumpTransferMessages();
void ReportTransferProgress(int mode, int percent);

// Progress of long transfers: `pump` lets waiting messages through and
// answers -12345 after Cancel; `update` takes a mode (0 end, 1 begin,
// 2 update) and a percentage. Either may be null (nothing is reported); a
// default-made value is the engine's progress service, which transfers use
// until told otherwise.
struct TransferProgress {
    int (*pump)() = PumpTransferMessages;
    void (*update)(int mode, int percent) = ReportTransferProgress;
};
void SetTransferProgress(const TransferProgress& progress);
// What transfers report progress through now (for work of their kind done
// beside them).
TransferProgress GetTransferProgress();
// The background colour (red, green, blue) that masked pixels are
// composited over; white until set.
void SetTransferBackgroundColor(uint8_t red, uint8_t green, uint8_t blue);

// 0, -12345 when the user cancelled, -7001 when memory runs out, or the
// negative status of the failed step. Palettes are 256 four-byte entries
// (red, green, blue, unused); a null one of an indexed plane is taken from
// the other plane.
int16_t TransferPixels(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                       const ImagePlaneDescriptor* destination, uint32_t flags, uint8_t channelMask, int keepAspect,
                       TransferRowCallback callback, void* reductionData, const uint8_t* sourcePalette,
                       const uint8_t* destinationPalette);

// ---- Band converters (count pixels, in place) --------------------------------
void ConvertRgbToGreyInPlace(uint8_t* data, int count, bool withMask);
void ExpandGreyToRgbInPlace(uint8_t* data, int count, bool withMask);
void ConvertIndexedToGreyInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette);
void ConvertIndexedToRgbInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette);
void ConvertRgbToCmykInPlace(uint8_t* data, int count, bool withMask);
void ConvertGreyToCmykInPlace(uint8_t* data, int count, bool withMask);
void ConvertIndexedToCmykInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette);
// To 0 or 255, one byte per pixel (after the mask byte).
void ThresholdRgbToBitmap(uint8_t* data, int count, bool withMask);
void ThresholdIndexedToBitmap(uint8_t* data, int count, bool withMask, const uint8_t* palette);
void ThresholdGreyToBitmap(uint8_t* data, int count, bool withMask);
// Ordered dither of width x rows pixels; firstRow is the running row of the
// band's first row, columns restart at 0 on every row.
void DitherRgbToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask);
void DitherIndexedToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask, const uint8_t* palette);
void DitherGreyToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask);
void KeepBandAsIs(uint8_t* data, int count, bool withMask);
void PosterizeGreyTo16Levels(uint8_t* data, int count, bool withMask);
// bytesPerPixel channels each (after the mask byte).
void QuantizeRgbTo5Bits(uint8_t* data, int count, int channels, bool withMask);
// Masked pixels over the background: RGB (m R G B -> R G B), grey (m g -> g)
// or indexed (m i -> i, the index nearest the background where m < 255).
void CompositeRgbOverBackground(uint8_t* data, int count, const uint8_t background[3]);
void CompositeGreyOverBackground(uint8_t* data, int count, const uint8_t background[3]);
void CompositeIndexedOverBackground(uint8_t* data, int count, const uint8_t background[3], const uint8_t* palette);

// ---- Row converters (n pixels) -------------------------------------------------
void ConvertRgbRowToGrey(uint8_t* dest, const uint8_t* source, int n);
void ConvertGreyRowToRgb(uint8_t* dest, const uint8_t* source, int n);
void ConvertCmykRowToGrey(uint8_t* dest, uint8_t* source, int n);
void ConvertGreyRowToCmyk(uint8_t* dest, const uint8_t* source, int n);
void ConvertCmykRowToRgb(uint8_t* dest, const uint8_t* source, int n);
void ConvertRgbRowToCmyk(uint8_t* dest, const uint8_t* source, int n);
void InvertRow(uint8_t* row, int n);
