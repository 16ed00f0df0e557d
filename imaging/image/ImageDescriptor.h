// The description of one image the engine holds: type and depth, size in
// pixels and twips, resolution, palette, the file it came from, the planes
// that hold its pixels in the tiled memory, and the side data other parts of
// the program hang on it. Records are plain copyable blocks: the undo store
// keeps byte copies of whole records, so no field may own anything.
#pragma once

#include <cstdint>
#include <type_traits>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"

// Image type codes of records and planes.
enum ImageTypeCode : int16_t {
    kImageTypeBitmap = 0,      // two colours, 1 bit
    kImageTypeGrey = 1,        // 8-bit grey
    kImageTypeIndexed = 2,     // 8-bit, colours in the palette
    kImageTypeRgb = 3,         // 24-bit, red first
    kImageTypeFourChannel = 4, // 32-bit
    kImageTypeSingle = 5,      // 8-bit single channel, treated like grey
    kImageTypeBitmapPair = 6,  // 1-bit with a second channel
    kImageTypeRgbPlane2 = 7,   // 24-bit held in the second plane
    kImageTypeGrey16 = 8,      // 8-bit grey of 16 levels (pixel values 0 to 15)
    kImageTypeRgbFive = 9,     // 24-bit kept to five bits a component
};

struct ImagePalette {
    uint16_t tag = 0;   // fresh tag per new palette, so the screen can tell a match
    uint16_t count = 0; // valid entries, at most 256
    uint8_t entries[256][3] = {};
};

struct ImageDescriptorRecord {
    int16_t type = 0;
    int16_t depth = 0;
    uint16_t serial = 0;       // also the owner of the image's reserved space
    int16_t useCount = 0;      // image windows showing the image
    int16_t untitledNumber = 0; // the title number of an untitled image; 0 for one read from a file
    int32_t changed = 0;       // 1 while the image has changes its file does not hold
    int32_t widthTwips = 0;    // width * 1440 / xResolution
    int32_t heightTwips = 0;
    uint16_t xResolution = 0;  // pixels per inch
    uint16_t yResolution = 0;
    int16_t width = 0;
    int16_t height = 0;
    ImagePalette palette;
    int16_t paletteChanged = 0; // 1 once the palette was replaced as a whole
    int16_t paletteMethod = 0;  // how an indexed image's palette was made: 1 fixed (web), 2 chosen for its colours
    // Bytes a single-channel or two-plane image carries along with it from
    // its file and back (a moveable block the record owns), and their count.
    HGLOBAL sideBlock = nullptr;
    uint16_t sideBlockSize = 0;
    int16_t fileType = 0;
    int32_t formatOptions = 0;
    char path[260] = {};       // file the image came from; empty when untitled
    int32_t formatValueA = 0;
    int32_t formatValueB = 0;
    int32_t writerOption0 = 0;
    int32_t noDisplayGamma = 0;
    int32_t formatValueC = 0;
    // The codec file handle: the open file (a DOS-style handle) that the
    // codec frame reads or writes the image through.
    intptr_t codecHandle = 0;
    // The four values after the file handle: saving hands their low halves
    // to the writer (the device writers of printing read them).
    int32_t writerOptions[4] = {};
    int32_t formatValueD = 0;
    int32_t formatValueE = 0;
    int16_t currentPlane = 0;  // 1 the base plane, 2 the floating plane
    int16_t modeWord = 0;
    uint16_t layerFlags = 0;   // 0x100 while a floating plane exists
    int32_t outlineShown = 0;
    HGLOBAL outline = nullptr; // selection-outline block
    ImagePlaneDescriptor planes[3];
    HGLOBAL textLayer = nullptr; // text-object layer block
    uint16_t textLayerSize = 0;
    intptr_t textLayerRef = 0;
    int32_t sourceKept = 0;
    uint16_t sourceSerial = 0;
    ImagePlaneDescriptor sourcePlane;
    void* documentData = nullptr; // document data object owning the image
    void* pictureEdit = nullptr;  // the template picture frame whose picture this is, while it is edited
    void* journal = nullptr;      // the image's operation list
    intptr_t documentRef = 0;
    intptr_t textWindowRef = 0;

    // Copies every field, sharing the source's tiled-memory and side-block
    // handles (serial included: a duplicate takes its own serial after).
    ImageDescriptorRecord& Assign(const ImageDescriptorRecord& other);
};

static_assert(std::is_trivially_copyable_v<ImageDescriptorRecord>);
static_assert(std::is_standard_layout_v<ImageDescriptorRecord>);
