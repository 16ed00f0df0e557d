/*
 * Holds a table of function pointers through which services reach image windows and the engine
 * palette. Each getter tests its own entry before calling it, so a partly filled table works and a
 * missing reader gives null or 0.
 */
#include "services/ImageWindowAccess.h"

namespace {

ImageWindowAccess g_access{};

} // namespace

// The table is copied, so the caller's struct need not outlive the call.
void SetImageWindowAccess(const ImageWindowAccess* access) { g_access = access ? *access : ImageWindowAccess{}; }

HWND GetImageWindowHandle(const ImageWindowRecord* record)
{
    return record && g_access.window ? g_access.window(record) : nullptr;
}

HDC GetImageWindowDc(const ImageWindowRecord* record) { return record && g_access.dc ? g_access.dc(record) : nullptr; }

const ImageWindowRecord* GetDefaultImageWindowRecord()
{
    return g_access.defaultRecord ? g_access.defaultRecord() : nullptr;
}

int SelectEngineScreenPalette(HDC dc) { return dc && g_access.selectEnginePalette ? g_access.selectEnginePalette(dc) : 0; }

HPALETTE GetEngineScreenPalette() { return g_access.enginePalette ? g_access.enginePalette() : nullptr; }

HWND GetPaletteWindowInSlot(int slot)
{
    // The reader is only called with a slot from 0 to 19.
    if (slot < 0 || slot >= kPaletteWindowTableSlots || !g_access.paletteWindowSlot)
        return nullptr;
    return g_access.paletteWindowSlot(slot);
}

int GetWindowPaletteSetUpFlag() { return g_access.windowPaletteSetUp ? g_access.windowPaletteSetUp() : 0; }
