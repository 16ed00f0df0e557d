// Keeping the colour palettes in step with the active image window.
#pragma once

struct ImageWindowRecord;

// Called when a window's image or palette changed: the palette view mode
// and the floating colour palette follow the window. This program shows no
// floating colour palette yet, so nothing follows.
void SyncColorPalettesWithImage(ImageWindowRecord* window);

// Test hook: told of every call; null removes it.
using ColorPaletteSyncWatcher = void (*)(ImageWindowRecord* window);
void SetColorPaletteSyncWatcherForTests(ColorPaletteSyncWatcher watcher);
