// The process-wide values of the selection machinery, kept in one object so
// that they are found in one place and a test can start from a clean slate:
// the marching-ants timer's users, the zoom the outline was built for, the
// size of outline blocks, the cached display flags, the drag flag, the one
// locked outline block, the border band's window sizes, the selection work
// (work mask, its region buffers, row flags, work rectangle and combine
// table) and the rectangle tracked by the last seed fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct TmmRegionBuffer;

// A zoom as numerator over denominator; equal parts are kept as 1/1.
struct SelectionZoom {
    int16_t numerator = 1;
    int16_t denominator = 1;
};

// The one selection build that may run at a time.
struct SelectionWorkState {
    bool setUp = false;
    ImagePlaneDescriptor base;      // the caller's base plane, as it was at set-up
    ImagePlaneDescriptor work;      // the same plane describing the work mask (type 1)
    int16_t workImage = 0;          // tiled-memory handle of the work mask
    // A band of work rows, each with a margin byte either side (width + 2
    // bytes a row), so that a fill going back and forth between nearby rows
    // reads and writes the tiles once; and the band as the tiles hold it.
    uint8_t* band = nullptr;
    uint8_t* bandScratch = nullptr;
    int32_t bandCapacity = 0;       // rows the band holds
    int32_t bandTop = -1;           // first row held, -1 none
    int32_t bandRows = 0;           // rows held
    bool bandDirty = false;         // a row of the band was written and not yet stored
    TmmRegionBuffer* imageRows = nullptr; // rows of the base plane in the pixel view
    uint8_t* rowDone = nullptr;     // one flag per plane row, height + 2 bytes
    int32_t rowDoneCount = 0;
    ShortRect workRect;             // bounds all reading, filling and combining
    uint16_t channelCode = 0;       // the low four bits of the caller's code
    int pixelBytes = 1;             // bytes per pixel of the image view
    int32_t lastWorkRow = -1;       // the work row last handed out, -1 none
    uint8_t combineTable[256] = {};
};

struct SelectionEngineState {
    int32_t antsUsers = 0;
    SelectionZoom currentZoom;   // taken from the active window at the last reset or build
    SelectionZoom buildZoom;     // what the outline cells were last built for
    uint32_t outlineBlockBytes = 0; // fixed at the first allocation; 0 until then
    int floatDragActive = 0;
    HGLOBAL lockedOutline = nullptr; // the one outline block locked now
    int32_t borderBefore = 0;    // window of the border band's row function
    int32_t borderAfter = 0;
    SelectionWorkState work;
    ShortRect seedFillBounds;
    size_t seedFillPeakSegments = 0; // the most segments the last fill had stacked
    // Set by the shape builder before a shape is rasterised, cleared at the
    // end of every build.
    int buildSmooth = 0;
    int16_t buildFeather = 0;
    int buildTrim = 0;
};

SelectionEngineState& GetSelectionEngineState();

// Releases what the selection work holds (work mask, region buffers, row
// flags) and marks it not set up. Safe to call when nothing is set up.
void ReleaseSelectionWorkState();

// Back to the start: the work released, the locked block unlocked, every
// value at its start value. Timers that may be running are not touched.
// For a new engine start and for tests.
void ResetSelectionEngineState();
