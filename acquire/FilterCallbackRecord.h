// The host record of a second filter interface, which no command uses yet:
// an operation gets the image's mode and colours, its source and
// destination rectangles and a table of callbacks (local memory, region
// buffers over the image, error reports and progress) in one moveable
// local block.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;

struct FilterCallbackRecord {
    int16_t imageMode = 0;   // the plane's type; 8 is given as 1, 9 as 3
    uint8_t channelCode = 0; // the channels the operation works on
    uint8_t foreground[4] = {};
    uint8_t background[4] = {};
    ShortRect source;
    ShortRect destination;
    int32_t callerValues[2] = {};
    // Moveable local memory.
    HLOCAL (*allocate)(uint32_t bytes) = nullptr;
    void* (*lock)(HLOCAL block) = nullptr;
    void (*unlock)(HLOCAL block) = nullptr;
    void (*free)(HLOCAL block) = nullptr;
    // Reads the source rectangle and the destination rectangle into buffers
    // of the channels of channelCode, interleaved; destination bytes outside
    // the image hold the background colour. 0 or -7001.
    int16_t (*openRegions)() = nullptr;
    // Writes the part of the destination buffer that lies in the image.
    int16_t (*writeDestination)() = nullptr;
    void (*closeRegions)() = nullptr;
    // Reports a status: -12345 as -6023, anything else but 0 as -7001 with
    // the status as detail. Answers the code reported (0 for none).
    int16_t (*reportError)(int16_t status) = nullptr;
    // The answer of the last progress update.
    int16_t (*lastProgress)() = nullptr;
    // 1 when the selection does not cover the whole image.
    int32_t partialSelection = 0;
    // done x 100 / total percent into the progress window; -12345 when the
    // user cancelled.
    int16_t (*progress)(int32_t done, int32_t total) = nullptr;
    // What openRegions made: the buffers and their bytes per row.
    uint8_t* sourceData = nullptr;
    int32_t sourceRowBytes = 0;
    uint8_t* destinationData = nullptr;
    int32_t destinationRowBytes = 0;
};

// A new record for the image's current plane, in a moveable local block
// (null when memory is out). One record is open at a time: the callbacks
// work on the image of the last record made.
HLOCAL MakeFilterCallbackRecord(ImageDescriptorRecord* image, uint8_t channelCode, const ShortRect& source,
                                const ShortRect& destination, int32_t first, int32_t second);
// Closes its regions and frees the block.
void FreeFilterCallbackRecord(HLOCAL record);
