// Keeping the colour palettes in step with the active image window.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// Called when a window's image or palette changed: the palette view mode
// follows the depth the window shows, then the floating colour palette
// adapts to the window (through the adapter its tool installs; nothing
// while none is installed).
void SyncColorPalettesWithImage(ImageWindowRecord* window);

// 0 while the active window shows a 24-bit view, 1 while it shows an 8-bit
// view; a 1-bit view leaves it as it was. 0 at start.
int16_t GetColorPaletteViewMode();

// The floating colour palette's adaptation to a window; null removes it.
using ColorPaletteAdapter = void (*)(ImageWindowRecord* window);
void SetColorPaletteAdapter(ColorPaletteAdapter adapter);

// Test hook: told of every call; null removes it.
using ColorPaletteSyncWatcher = void (*)(ImageWindowRecord* window);
void SetColorPaletteSyncWatcherForTests(ColorPaletteSyncWatcher watcher);
