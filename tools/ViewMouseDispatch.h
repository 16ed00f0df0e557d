// The engine's mouse procedure of an image window, for everything that is
// not a tool object of its own: the image view calls it when no tool is
// current, and the tools that work through the engine forward their events
// to it.
//
// The message word: bits 0 to 9 the message (0x200 move, 0x201 to 0x203
// button down, up and double click, 0x204 to 0x206 the same with Control
// held, 0x300 a repeat tick), 0x0400 Shift held, 0x1000 Control held on a
// move or tick.
//
// The procedure maps the window point to the image point under the window's
// zoom and scroll, keeps the status bar's pointer readout and the colour
// readout current, holds Shift drags to one axis, refuses painting on
// images that cannot take paint, and hands the event to the handler of the
// image mouse mode, else of the current engine tool code: the paint engine,
// the scroll and zoom tools, and through ViewDispatchCalls.h the selection
// and text tools, shape trackers, fill tools, text objects and mouse modes.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

constexpr uint16_t kEngineMouseMove = 0x200;
constexpr uint16_t kEngineButtonDown = 0x201;
constexpr uint16_t kEngineButtonUp = 0x202;
constexpr uint16_t kEngineDoubleClick = 0x203;
constexpr uint16_t kEngineAltButtonDown = 0x204;
constexpr uint16_t kEngineAltButtonUp = 0x205;
constexpr uint16_t kEngineTimerTick = 0x300;
constexpr uint16_t kEngineShiftBit = 0x0400;
constexpr uint16_t kEngineControlBit = 0x1000;

// Non-zero when the event was taken (a press that answers non-zero began an
// action, and the view captures the mouse); 0 when a press was refused.
// Goes through the procedure installed in model/ViewToolCalls.h.
int16_t ViewToolMouseDispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
// The procedure itself.
int16_t RunViewToolMouseDispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);

// The condition on the window that picks the second status hint of engine
// tools 11 and 24. No tool sets it up yet, so it never holds.
int TestToolHintState(const ImageWindowRecord* window);

// The image point under a window point: ((scroll + x) * image units) /
// screen units, truncating, for each axis.
ShortPoint WindowToImagePoint(const ImageWindowRecord* window, int16_t x, int16_t y);

// While a button drags outside the window: scrolls the window by 10 display
// pixels toward the pointer where the base plane's operation rectangle goes
// on, and answers the steps taken (0, 10 or -10 each), which the caller adds
// to its image point.
void AutoScrollImageWindow(ImageWindowRecord* window, ShortPoint point, int16_t* dx, int16_t* dy);

// Whether the record is still one of the open image windows (a tool that
// kept it may draw on it).
bool IsOpenImageWindow(const ImageWindowRecord* window);

// The repaint behind RefreshImageArea (model/ToolRepaint.h): the area of
// the active image (null or empty: all of it) in every window showing that
// image, drawn at once while a tool paints and invalidated otherwise.
void RefreshImageAreaInWindows(const ShortRect* area);

// Puts the floating layer down before an image command: placed on the
// image, or merged and discarded. *status is the discard's answer (0 when
// placed); *area the image area that changed.
void CommitFloatImage(ImageDescriptorRecord* image, int32_t argument, int16_t* status, ShortRect* area);

// Makes the procedure above and the repaint the image views' (through
// model/ViewToolCalls.h); the engine start calls it.
void InstallViewToolMouseDispatch();

// The dispatch's state, for the tests: paint button (0 none, 1 button, 2
// alternate), Shift constraint (0 none, 1 pending, 2 horizontal, 3
// vertical), and whether the scroll tool drags.
int16_t GetPaintButtonState();
int16_t GetShiftConstraintState();
int GetScrollDragState();
// Back to no button, no constraint, no drag.
void ResetViewMouseDispatch();
