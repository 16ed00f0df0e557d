// One plane of an image as the image records describe it: its size, depth,
// the tiled-memory image that holds its pixels and the selection bounds.
// Plane allocation (ImagePlanes.h) gives it its pixels and frees them.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImagePlaneDescriptor {
    int16_t number = 0;   // running number given when the pixels are allocated
    int16_t reserved = 0;
    int16_t type = 0;     // image type code (0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 four channels, ...)
    int16_t depth = 0;    // bits per pixel: 1, 8, 24 or 32
    int16_t tmmImage = 0; // tiled-memory handle of the pixels; 0 none
    int32_t widthTwips = 0;
    int32_t heightTwips = 0;
    int16_t width = 0;
    int16_t height = 0;
    ShortPoint referencePoint;
    ShortPoint origin; // top-left of the plane in the image
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    int32_t rowBytes = 0;
    uint8_t planeMask = 0; // 0x80 (selection mask) plus one bit per channel
    ShortRect selection;
    int16_t planeValueX = 0;
    int16_t planeValueY = 0;

    // Copies every field; the copy names the same tiled-memory image.
    ImagePlaneDescriptor& Assign(const ImagePlaneDescriptor& other);
};

// Image serial numbers: 2, 3, ..., 65535, then 1, 2, ...; 0 is never given
// (it means no owner in the space reservations).
uint16_t NextImageSerial();
