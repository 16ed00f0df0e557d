// The engine's own notion of the current tool: a 16-bit engine tool code
// (-1 for none; 29 the crop frame, 80 to 86 the shape helpers, ...) that the
// tool objects and the view commands make current, with its cursor shape and
// its option record, and the image mouse mode (29 crop frame, 30 free
// resize, 31 free rotate, 257 and 258 straighten, or a view command's mode
// such as 18 and 27 for zooming). The image view reads the mouse mode first
// and the effective code when no mode is set.
//
// The engine also keeps the option records of its tools in a table of 30
// (ToolOptionTable), filled from the preferences at engine start; engine
// codes 7, 19, 20 and 23 take records 13, 14, 16 and 22 as their options.
// The brush palette hooks a callback into tool changes, and a listener is
// told the options, effective code and active image format whenever a
// painting code becomes current.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"
#include "tools/BrushStrokeSettings.h"

struct ImageWindowRecord;
struct PreferencesBlock;

// The engine's current tool.
struct CurrentToolRecord {
    int16_t toolCode = -1;   // -1: no engine tool
    int16_t cursorShape = 0; // the cursor the view shows while the tool is current
    int16_t buttonImage = 0; // the tool's button image in a tool palette
    ToolOptionRecord* options = nullptr; // a record of ToolOptionTable, or null
};

// Makes the engine tool of that code current; the current code again
// changes nothing; -1 leaves none current. Codes 7, 19, 20 and 23 take
// their option record and notify the listener and the tool-changed
// callback; other codes get no options and notify nobody.
void SelectTool(int16_t code);
// No engine tool is current (the cursor, button and options stay).
void DeselectEngineTool();
// The current engine tool code (-1 for none), except 25 when code 11 is
// current with bit 8 in record 21's flags, or code 7 with bit 8 in record
// 13's flags.
int16_t GetEffectiveToolId();
const CurrentToolRecord& GetCurrentToolRecord();
int16_t GetCurrentToolCursor();
ToolOptionRecord* GetCurrentToolOptions();
// The names the view mouse dispatch uses: the current code's cursor and
// option record, and the notice that the record changed.
inline int16_t GetToolPaletteCursor() { return GetCurrentToolCursor(); }
inline ToolOptionRecord* GetToolOptionRecord() { return GetCurrentToolOptions(); }
void RefreshToolPalette();

// The engine's option table (30 records) and the two of the same shape the
// brush palette and the option presets keep.
ToolOptionRecord* ToolOptionTable();
ToolOptionRecord* BrushPaletteOptionTable();
ToolOptionRecord* ToolPresetOptionTable();

// Once at engine start: the option records from the preferences (without
// the tool-changed callback), the palette cell size, no current tool and
// the last palette tool code 18.
void InitToolPaletteState();
// Fills records 13 to 22, 24 and 26 of ToolOptionTable from the
// preferences block (the global one when null), then NotifyToolFormat, then
// the tool-changed callback unless engine start suppresses it.
void InitToolOptionRecords(const PreferencesBlock* prefs = nullptr);
int16_t GetLastPaletteToolCode();
SIZE GetToolPaletteCellSize();

// Called after tool changes that notify (no arguments).
using ToolChangedCallback = int (*)();
// Told the options, the effective code, and the active image's depth and
// type when a painting code becomes current.
using ToolFormatListener = void (*)(ToolOptionRecord* options, int16_t effectiveCode, int16_t depth, int16_t type);
// The palette listener slot; nothing calls it.
using ToolPaletteListener = void (*)();
void SetToolChangedCallback(ToolChangedCallback callback);
// Installs the two listeners only while no format listener is installed.
void SetToolFormatListener(ToolFormatListener listener, ToolPaletteListener paletteListener = nullptr);
void NotifyToolFormat();
// The callback's result, or 0 without one.
int RunToolChangedCallback();
// The tool options dialog changed the current record.
void NotifyToolOptionsChanged();

// Called at the end of image commands that change what a window shows.
void ImageWindowChangedHook(ImageWindowRecord* window);
// Moves the window's top-left corner to the point, keeping its size.
void MoveToolPaletteWindow(HWND window, POINT point);

// The tool box's painting and mouse handling: the engine builds no tool
// palettes, so nothing is drawn and no button is found (0).
void PaintToolBoxButtons(HWND toolBox, const RECT* area);
int16_t HandleToolBoxMouse(HWND toolBox, uint16_t message, int16_t x, int16_t y);

int16_t GetImageMouseMode();
// Leaving mode 29 first removes a pending crop frame (RemoveCropFrame with
// no window, ImageMouseModes.h).
void SetImageMouseMode(int16_t mode);
// Removes a crop frame the window shows but has not applied (through
// EditToolCalls.h; ImageMouseModes.h installs the body).
void CancelCropFrame(ImageWindowRecord* window);

// Back to no engine tool and no mouse mode, no options, cursor and button 0,
// and no callbacks or listeners (a new engine start, or a test).
void ResetEngineToolState();
