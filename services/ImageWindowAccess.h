// The engine services draw on image windows (rubber bands, marching ants,
// the drawing wrappers of the default image window) and keep the engine's
// screen palette realised in their dialogs, but sit below the imaging layer
// that defines the image-window records and owns the palette. The imaging
// layer installs these readers when the engine starts; until then a record
// gives no window and no drawing context, there is no default image window
// and no engine palette, so nothing is drawn or realised.
#pragma once

#include "platform/win/WinTypes.h"

struct ImageWindowRecord;

struct ImageWindowAccess {
    HWND (*window)(const ImageWindowRecord* record);
    // The record's own drawing context, null when it holds none.
    HDC (*dc)(const ImageWindowRecord* record);
    // The static default record used where no document window exists.
    const ImageWindowRecord* (*defaultRecord)();
    // Selects the engine palette into the context and realises it: 1 when
    // entries changed, 0 otherwise or without an engine palette.
    int (*selectEnginePalette)(HDC dc);
    // The engine palette itself, null before one is installed.
    HPALETTE (*enginePalette)();
    // The window in a slot of the palette-window table, null for a free one.
    HWND (*paletteWindowSlot)(int slot);
    // 1 once an image window's palette has been set up.
    int (*windowPaletteSetUp)();
};
// Null takes the readers away again.
void SetImageWindowAccess(const ImageWindowAccess* access);

// Slots of the palette-window table.
constexpr int kPaletteWindowTableSlots = 20;

// Null for a null record or without the readers.
HWND GetImageWindowHandle(const ImageWindowRecord* record);
HDC GetImageWindowDc(const ImageWindowRecord* record);
// Null without the readers.
const ImageWindowRecord* GetDefaultImageWindowRecord();
// 0 without the readers.
int SelectEngineScreenPalette(HDC dc);
HPALETTE GetEngineScreenPalette();
HWND GetPaletteWindowInSlot(int slot);
int GetWindowPaletteSetUpFlag();
