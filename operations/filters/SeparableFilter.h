// The two-pass driver behind the blurs: a one-dimensional row function runs
// over every row of a rectangle and then over every column, each line padded
// with copies of its end pixels so that the function can read past both
// ends. Both passes read from and write to the plane itself, so the column
// pass works on the row pass's results. Lines go through the region buffers
// a group at a time (a band of rows, a strip of columns) so that one walk of
// the tiles serves many lines; the memory held is a few padded lines' worth,
// whatever the rectangle's size.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Geometry.h"

// Layout 128 alone names the selection mask plane; any other layout loses
// bit 7 and names the interleaved channels of its bits 0 to 3.
constexpr uint16_t kMaskLayout = 128;

// The planes a layout reads and writes, and their bytes per pixel.
uint8_t FilterLayoutPlanes(uint16_t layout);
int FilterLayoutBytesPerPixel(uint16_t layout);

// Writes `count` pixels to `destination`, reading from `sourceCentre`, which
// has the leading margin's pixels before it and the trailing margin's after
// the `count` pixels. The bytes per pixel of the run are FilterBytesPerPixel.
using SeparableRowFunction = void (*)(uint8_t* destination, const uint8_t* sourceCentre, int count);

// The row function's counterpart for a block of columns side by side, for
// filters that never mix bytes across columns (each byte is weighed with the
// bytes above and below it only): writes `bytes` bytes of one row of the
// block to `destination`, reading the row d away at rows[d], d from minus the
// top margin to the bottom margin, with the end rows of the rectangle
// standing for the rows past them. Byte for byte it must give what the row
// function gives for the padded column.
using SeparableColumnFunction = void (*)(uint8_t* destination, const uint8_t* const* rows, int bytes);

// The largest top or bottom margin a column function serves; beyond it the
// column pass runs the row function column by column.
constexpr int kMaxColumnFunctionMargin = 64;

// The bytes per pixel of the run in progress (or the last one), for the row
// functions.
int FilterBytesPerPixel();

// Runs the row function over the rows, then the columns, of `rect` on the
// plane's image, with progress 0..50 for the rows and 50..100 for the
// columns. 0; -7001 when the region buffers cannot be had (nothing is then
// changed); a tiled-memory status; or the non-zero answer of a cancelled
// progress update, with the rows and columns done so far left filtered.
int16_t RunSeparableFilter(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect,
                           int leftMargin, int rightMargin, int topMargin, int bottomMargin,
                           SeparableRowFunction rowFunction);
// The same with a column function for the column pass, which then filters a
// whole strip of columns row by row instead of gathering each column into a
// padded line. Progress, cancelling and the bytes written are as above.
int16_t RunSeparableFilter(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect,
                           int leftMargin, int rightMargin, int topMargin, int bottomMargin,
                           SeparableRowFunction rowFunction, SeparableColumnFunction columnFunction);
