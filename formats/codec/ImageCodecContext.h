// What a file format is to the codec frame: five callbacks (open, begin
// page, rows, end page, close) over one ImageCodecContext, which carries
// the file, the image's description, its pages and the band of rows in
// transit. Readers, writers and the device-output writers of printing all
// have this shape; CodecFrame.h chooses and drives them.
//
//   open        reader: read and check the header, describe the image and
//               its pages; writer: write the header
//   begin page  once per page before its rows
//   rows        reader: decode `bandRows` rows into `rows`; writer: encode
//               them. kCodecRowsDone says the callback has handled the
//               whole page itself.
//   end page    once per page after its rows, also after a failure
//   close       once after a successful open: release what open took
//
// Every callback answers a 16-bit status: 0 (or a positive count) for
// success, a negative status for failure, -12345 when cancelled or already
// reported.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Geometry.h"
#include "platform/win/WinTypes.h"
#include "prefs/OutputSettings.h"

// A rows callback's answer when it has stored (reading) or written (saving)
// the whole page itself; -30584 as a signed value.
constexpr int16_t kCodecRowsDone = static_cast<int16_t>(0x8888);

// A file holds at most this many pages for the frame.
constexpr int kCodecMaxPages = 6;

// Bits of the options word (the image record's format options).
constexpr uint32_t kCodecOptionMemory = 0x80000000u;       // I/O through the memory stream (BMP)
constexpr uint32_t kCodecOptionDeviceBitmap = 0x40000000u; // BMP: a device-dependent bitmap in memory
constexpr uint32_t kCodecOptionCompositeMask = 0x20000000u; // saving: composite masked pixels
constexpr uint32_t kCodecOptionReduceColors = 0x1C00u;     // saving: reduce to an indexed palette first
constexpr uint32_t kCodecOptionEpsBinary = 0x1u;            // EPS and DCS: binary, not hexadecimal, data

// Page layouts: the plane mask the region buffers and the pixel transfer
// work with. 1 one byte a pixel, 7 RGB, 15 four channels, 6 indexed through
// the reduction palette, 16, 32 and 64 one separate plane; 0x80 adds the
// selection-mask byte in front of every pixel. For 1-bit pages the low bits
// 1, 2, 4 and 8 name the plane (0 to 3) that takes the bits, none of them
// the selection mask.
constexpr int16_t kPageLayoutOneByte = 1;
constexpr int16_t kPageLayoutIndexed = 6;
constexpr int16_t kPageLayoutRgb = 7;
constexpr int16_t kPageLayoutFourChannel = 15;
constexpr int16_t kPageLayoutMask = 0x80;
// On the pages after the first (the channel pages of TIFF files), 16, 32 and
// 64 name the image's first, second and third colour channel; the frame
// moves that channel (the only one of a one-channel image). On the first
// page they keep naming a separate plane (a separate plane saved alone).
constexpr int16_t kPageLayoutChannel1 = 16;
constexpr int16_t kPageLayoutChannel2 = 32;
constexpr int16_t kPageLayoutChannel3 = 64;

struct ImageCodecContext;
struct TmmRegionBuffer;

// Device output: the rows a device receives, and the record through which
// the caller of a device save hands over its row function and learns where
// the image landed on the device page.
struct DeviceRowDescriptor {
    int16_t width = 0;        // pixels
    int16_t rows = 0;
    int16_t bitsPerPixel = 0; // 1, 8 or 24
    int32_t rowBytes = 0;
    const uint8_t* data = nullptr;
};
// The rows, the output's left edge, the page row of the first row and the
// output rectangle. A negative answer stops the save.
using DeviceRowFunction = int16_t (*)(const DeviceRowDescriptor* rows, int16_t left, int16_t top,
                                      const ShortRect* output, void* user);
struct DeviceOutputRecord {
    // Given by the caller.
    DeviceRowFunction rowFunction = nullptr;
    void* user = nullptr;
    bool toneCurve = false; // the RGB and grey sets apply the print tone curve
    bool bgrOrder = false;  // RGB rows go out as blue, green, red
    // Filled by the open callback: the image's geometry, the bits per pixel
    // of the rows the writer takes from the image, and where the image lands.
    int16_t kind = 0;
    int16_t depth = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    int16_t rowBits = 0;
    bool rgbOutput = false; // set by the RGB set
    ShortRect outputRect{};
};
using CodecCallback = int16_t (*)(ImageCodecContext* context);

struct CodecCallbackSet {
    CodecCallback open = nullptr;
    CodecCallback beginPage = nullptr;
    CodecCallback rows = nullptr;
    CodecCallback endPage = nullptr;
    CodecCallback close = nullptr;
};

// The codec's private area: state a codec keeps with the context rather
// than in its own module (the JPEG glue). The frame clears the last word
// before a reader's open.
constexpr int kCodecAreaWords = 64;

struct ImageCodecContext {
    // The open file (a DOS-style handle over a descriptor); unused in
    // memory mode.
    HFILE file = HFILE_ERROR;
    // Saving only: the low halves of the image record's writerOptions, for
    // the device writers.
    int16_t writerValues[4] = {};
    // First argument of the memory-stream calls, which ignore it.
    uint32_t streamArgument = 0;
    // The image as the file describes it (reading) or as it is written
    // (saving).
    ImagePlaneDescriptor image;
    // The record's format options; a reader may add bits that go back to
    // the record.
    uint32_t options = 0;
    // Saving with an output record: a copy of it (EPS and DCS, device
    // output); otherwise the defaults.
    OutputSettings output;
    int16_t pageCount = 0;
    // Each page as stored: size, depth, type, row bytes, resolution.
    ImagePlaneDescriptor pages[kCodecMaxPages];
    int16_t pageLayouts[kCodecMaxPages] = {};
    // Saving: the pixel transfer's options per page.
    int32_t pageTransferOptions[kCodecMaxPages] = {};
    int16_t currentPage = 0;
    // The band in transit: its first row, the page row of that row and the
    // number of rows.
    uint8_t* rows = nullptr;
    int16_t bandStart = 0;
    int16_t bandRows = 0;
    // The region buffer of the band (reading: on the image's plane;
    // saving: the pixel transfer's, on the image saved). A codec whose rows
    // callback handles the whole page itself reads or writes the tiled image
    // through it, band by band.
    TmmRegionBuffer* region = nullptr;
    // The image read or written; null while an information reader runs on
    // a context of its own.
    ImageDescriptorRecord* record = nullptr;
    // Saving to an output device: the device's record; null otherwise.
    DeviceOutputRecord* device = nullptr;
    uint32_t codecArea[kCodecAreaWords] = {};
};

// A codec keeps a pointer to its own state in the first words of the
// context's codec area (the words are not aligned for a pointer, so it is
// copied in and out).
template <typename State>
State* CodecStateOf(const ImageCodecContext* c)
{
    static_assert(sizeof(State*) <= sizeof c->codecArea, "the codec area holds a pointer");
    State* state = nullptr;
    std::memcpy(&state, c->codecArea, sizeof state);
    return state;
}

template <typename State>
void SetCodecState(ImageCodecContext* c, State* state)
{
    std::memcpy(c->codecArea, &state, sizeof state);
}
