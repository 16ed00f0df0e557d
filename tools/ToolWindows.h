// What the application releases of the editing tools at shut-down: the tool
// windows and their drawing objects, and the buffers of the paint engine.
// Each does nothing when the thing it releases was never made.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Writes "Settings" / "PalettePos" with the floating colour palette's
// visibility and position, when the palette exists.
void SavePalettePosition();
void CloseBrushPaletteDialogs();
void DestroyColorReadoutWindow();
void ReleaseNamedColorPicker();

// The floating tool windows once a tool has made them (null before and after
// they are destroyed): the brush palette and its options window, the
// floating colour palette, the colour read-out window. The tool that makes
// or destroys one records it here.
HWND GetBrushPaletteWindow();
HWND GetBrushOptionsWindow();
HWND GetColorPaletteWindow();
HWND GetColorReadoutWindow();
void SetBrushPaletteWindows(HWND palette, HWND options);
void SetColorPaletteWindow(HWND palette);
void SetColorReadoutWindow(HWND readout);

// The colour read-out's switch: whether it is to be shown (off at start).
int32_t GetColorReadoutSwitch();
void SetColorReadoutSwitch(int32_t on);
// Show or hide the colour read-out window by its switch, and the floating
// colour palette by bit 3 of the preferences' window switches; nothing
// while the window does not exist.
void ShowColorReadout();
void ShowColorPalette();
// Move the window back inside the main window's client area when any part
// of it lies outside (as far as it fits, its top-left corner inside).
void PlaceColorPalette();
void PlaceColorReadout();
void PlaceBrushPalette();
