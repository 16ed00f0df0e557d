#include "model/ColorPaletteSync.h"

namespace {
ColorPaletteSyncWatcher g_syncWatcher = nullptr;
} // namespace

void SetColorPaletteSyncWatcherForTests(ColorPaletteSyncWatcher watcher) { g_syncWatcher = watcher; }

void SyncColorPalettesWithImage(ImageWindowRecord* window)
{
    if (g_syncWatcher != nullptr)
        g_syncWatcher(window);
}
