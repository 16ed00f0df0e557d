// The selection work: every change of a selection region is first built in
// a temporary work mask (one byte per pixel of the base plane) and then
// combined with the image's selection mask. The work also reads the base
// plane's pixels a row at a time in the view the channel code chooses,
// keeps a done-flag per row, and bounds all reading, filling and combining
// by its work rectangle. Only one work exists at a time. The span seed fill
// that the wand and the colour selections run over the work rows is here
// too.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImagePlaneDescriptor;

// Combine modes of a region with the selection mask.
constexpr int kCombineNew = 1;        // the region replaces the mask (cleared first by the caller)
constexpr int kCombineAdd = 2;        // the larger of mask and region
constexpr int kCombineSubtract = 4;   // the smaller of mask and the inverted region
constexpr int kCombineIntersect = 20; // the smaller of mask and region

// Sets up the work on the caller's copy of the base plane's descriptor: the
// work rectangle becomes the copy's selection rectangle (cut to the plane),
// a work mask of the plane's size is made and filled with `fill`, the
// plane's pixels are opened in the view of the channel code's low four bits
// (1, 2, 4, and 8 on a 32-bit plane: mask byte and that channel; 7: mask
// byte and red, green, blue; 15: mask byte and four channels; any other:
// the mask byte alone) and the row flags are cleared. The copy then
// describes the work mask (type 1, its tiled-memory handle). 0; -7001 with
// everything released when anything cannot be had. Nothing happens (0) when
// a work is already set up.
int16_t SetUpSelectionWork(ImagePlaneDescriptor* plane, uint16_t channelCode, uint8_t fill);
// Deletes the work mask, closes the pixel view and frees the row flags; the
// work can then be set up again. Nothing when none is set up.
void EndSelectionWork();
bool IsSelectionWorkSetUp();

// The plane describing the work mask (type 1, one byte a pixel, the base
// plane's size); null without a work.
const ImagePlaneDescriptor* GetSelectionWorkPlane();
int GetSelectionWorkPlaneWidth();
int GetSelectionWorkPlaneHeight();

ShortRect GetWorkRectangle();
// Sets the work rectangle, cut to the plane.
void SetWorkRectangle(const ShortRect& rect);

// The work row (plane coordinates: index x is column x; index -1 and width
// are margin bytes the caller may use), or null when the row is outside the
// plane or cannot be read. The pointer serves until the next read; changes
// are kept once WriteSelectionWorkRow was called for the row.
uint8_t* ReadSelectionWorkRow(int row);
// Writes the row read last back to the work mask: 0 or -7001.
int16_t WriteSelectionWorkRow();
// Stores the rows held for reading and writing and forgets them, so that
// code reaching the work mask's tiles directly (a blur, a neighbourhood
// pass) sees every change and its own changes are read afterwards. 0, or
// -7001 when the rows cannot be stored.
int16_t SyncSelectionWorkRows();

// The base plane's row in the work's pixel view (SelectionPixelBytes bytes
// a pixel, column 0 first), or null.
const uint8_t* ReadSelectionPixelRow(int row);
int SelectionPixelBytes();
// The row flags: one byte per plane row, height + 2 of them; the flag of
// row y is at index y + 1. Null without a work.
uint8_t* SelectionRowFlags();

// The table from work values to region values for a mode: the identity for
// add, intersect and new, the inversion for subtract; entry 254 then
// equals entry 255. Kept in the work until the next call.
const uint8_t* BuildCombineTable(int mode);
// Combines the work mask into the base plane's selection mask over the work
// rectangle through the mode's table. Mask pixels outside the rectangle are
// not touched. 0; -7001 when a row cannot be read or written (the mask may
// then be partly combined) or no work is set up.
int16_t CombineWorkMask(int mode);

// The row reader gives the bytes of a row to test and change (index x is
// column x) or null on failure; the row writer stores the row returned last
// and answers 0 or a failure.
using SeedFillRowReader = uint8_t* (*)(int row, void* context);
using SeedFillRowWriter = int16_t (*)(void* context);

// Fills the four-connected area of the seed: a pixel is inside when
// `insideMask` AND its value is not 0, and a filled pixel gets `setValue`.
// The window (right and bottom exclusive) bounds the fill. A seed outside
// the window, or one that is not inside itself, fills nothing. The segment
// stack grows as the area needs. 0; -7001 when a row cannot be read or
// written or the stack cannot grow. A set value that is itself inside
// would never finish: nothing is filled and -6015 is answered.
int16_t SeedFillSpans(SeedFillRowReader reader, SeedFillRowWriter writer, void* context, ShortPoint seed,
                      const ShortRect& window, uint8_t insideMask, uint8_t setValue);
// The rectangle the last fill examined (every scanned segment and every
// filled run; right and bottom exclusive). Empty after a fill that started
// outside its window.
void GetSeedFillBounds(ShortRect* rect);

// Readers and writer of the work mask's rows for SeedFillSpans.
uint8_t* SelectionWorkRowReader(int row, void* context);
int16_t SelectionWorkRowWriter(void* context);

// The selection build's edge options: set before a shape is rasterised,
// cleared at the end of every build.
void SetSelectionBuildOptions(int smooth, int16_t feather, int trim);
void ClearSelectionBuildOptions();
int GetSelectionBuildSmooth();
int16_t GetSelectionBuildFeather();
int GetSelectionBuildTrim();
