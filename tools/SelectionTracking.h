// The view mouse dispatch's handler of the selection tools and the text
// tool (engine codes 1 to 4 and 13 to 15). At each press it decides whether
// the drag makes a new selection, adds to or subtracts from the current
// one, or moves it; the selection shape tracker (SelectionToolMouse.h)
// draws the rubber band, and at the end of the shape the selection command
// of the image documents applies it to the mask (or the text tool opens its
// edit box).
//
// One selection shape is under way at a time in the whole program.
#pragma once

#include <cstdint>

#include "tools/SelectionToolShape.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// What the tracking does with the finished shape: new selection, add,
// subtract (SelectionToolShape.h); a press inside the selection moves it
// (0x102 with the alternate button).
constexpr int16_t kSelectionModeNone = 0;
constexpr int16_t kSelectionModeMove = 0x101;
constexpr int16_t kSelectionModeAltMove = 0x102;
// The command that removes the selection after a click without a shape.
constexpr int16_t kCommandRemoveSelection = 5057;
// Cursors of the tools (the palette's for the others).
constexpr int16_t kSelectionCursorText = 23;
constexpr int16_t kSelectionCursorFreehand = 8;
constexpr int16_t kSelectionCursorWand = 11;
constexpr int16_t kSelectionCursorWandBlocked = 48;

// The selection commands of the image documents, which live above the
// tools: the engine start installs them. Without them a finished shape and
// a click change no selection.
struct SelectionTrackingCalls {
    int16_t (*runSelectionToolCommand)(ImageDescriptorRecord* image, uint16_t viewCode, int16_t mode,
                                       int16_t toolType, int32_t toolFlag);
    int16_t (*runSelectionCommand)(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command);
};
// The table is kept by address; null removes it.
void SetSelectionTrackingCalls(const SelectionTrackingCalls* calls);

// One mouse message (0x200 move, 0x201 press, 0x202 release, 0x203 double
// click, 0x204 to 0x206 the alternate ones) with the keys held (Shift
// 0x400, Ctrl 0x1000), in window client coordinates. 0 for a refused press
// (the wand on an indexed image outside the selection), else 1.
int16_t TrackSelectionToolMouse(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y);

// The tracking state, for the tests and the tools: 1 from an accepted press
// until the shape ends, and the mode the press chose.
int GetSelectionTracking();
int16_t GetSelectionTrackingMode();
// The window the shape under way is drawn on; null when none is.
ImageWindowRecord* GetSelectionTrackingWindow();
// Back to idle (a new engine start, or a test).
void ResetSelectionTracking();
