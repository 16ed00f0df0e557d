// Flips, quarter turns and plain copies of a rectangle between tiled images.
// None of them resamples: the source is walked in blocks that end on the
// tiled memory's 64-pixel grid, each block has its rows and columns reversed
// or exchanged and lands, clipped, at its mirrored or turned place.
//
//   flags  effect                       source (y, x) of a W x H rectangle lands at
//   0      copy                         (oy + y,         ox + x)
//   1      vertical flip                (oy + H - 1 - y, ox + x)
//   2      horizontal flip              (oy + y,         ox + W - 1 - x)
//   3      half turn                    (oy + H - 1 - y, ox + W - 1 - x)
//   5      quarter turn anticlockwise   (oy + W - 1 - x, ox + y)
//   6      quarter turn clockwise       (oy + x,         ox + H - 1 - y)
#pragma once

#include <cstdint>

#include "services/Geometry.h"

// Flag bits; 4 alone and 7 name no orientation and are refused.
constexpr int kFlipRows = 1;      // reverse the rows
constexpr int kFlipColumns = 2;   // reverse the columns
constexpr int kFlipTranspose = 4; // exchange rows and columns

// The refusal of bad flags or layouts that do not fit their images.
constexpr int16_t kFlipRotateBadLayout = -19;
// The work buffers could not be had.
constexpr int16_t kFlipRotateNoBuffers = -15;

// The image's size in pixels when the layout fits its image: a layout of
// several channels names every plane of the image; a one-channel layout
// names one plane of it, the plane the handle addresses (one channel of a
// colour picture, or its mask, is moved on its own that way). False when it
// does not fit or the handle names no image.
bool LayoutCoversImage(int16_t handle, uint8_t layout, int* width, int* height);

// Moves the source rectangle (cut to the source image) of the planes named
// by the source layout into the destination image with its top-left corner
// at `origin`, as the flags say, writing only inside `destinationClip`.
// Layouts are plane masks; a one-channel layout works on the plane its
// handle names. Progress goes out as progressBase + percent x progressScale
// / 256. 0; -19 for bad flags, a layout not covering its image's planes or
// layouts of different channel counts; -15 without work buffers; -12345 when
// cancelled; or the tiled memory's status of a failed read or write.
int16_t FlipRotateRegion(int16_t sourceHandle, uint8_t sourceLayout, int16_t destinationHandle,
                         uint8_t destinationLayout, const ShortRect& sourceRect, const ShortRect& destinationClip,
                         ShortPoint origin, int flags, int progressBase, int progressScale);

// Cuts a block of pixels (rows x columns, bytes per pixel from the layout)
// placed at (row, column) to the rectangle: rows cut at the top move the
// block's start, columns cut at either side pack the remaining rows
// together. The place and size are updated. 0, or -8 when nothing of the
// block lies in the rectangle.
int16_t ClipBlockToRect(uint8_t* block, uint8_t layout, int* row, int* column, int* rows, int* columns,
                        const ShortRect& rect, uint8_t** start);
