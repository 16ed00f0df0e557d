/*
 * Derives a view mode from the depth a window shows and hands the window on. The watcher runs
 * first and sees null windows too. The mode is stored before the adapter runs, so the adapter can
 * already read the new one.
 */
#include "model/ColorPaletteSync.h"

#include "imaging/image/ImageWindows.h"

namespace {
ColorPaletteSyncWatcher g_syncWatcher = nullptr;
ColorPaletteAdapter g_adapter = nullptr;
int16_t g_viewMode = 0;

// The depth the window shows: a deep image viewed through fewer than its
// three colour channels shows as 8 bits.
int ViewDepth(const ImageWindowRecord& window)
{
    const int depth = window.image != nullptr ? window.image->depth : 24;
    if (depth < 24)
        return depth == 8 ? 8 : 1;
    // 135 is 0x87: a low byte of 0x87 gives 24, 0x83 gives 8.
    return (window.viewMask & 0xFF) < 135 ? 8 : 24;
}
} // namespace

void SetColorPaletteSyncWatcherForTests(ColorPaletteSyncWatcher watcher) { g_syncWatcher = watcher; }
void SetColorPaletteAdapter(ColorPaletteAdapter adapter) { g_adapter = adapter; }
int16_t GetColorPaletteViewMode() { return g_viewMode; }

void SyncColorPalettesWithImage(ImageWindowRecord* window)
{
    if (g_syncWatcher != nullptr)
        g_syncWatcher(window);
    if (window == nullptr)
        return;
    const int depth = ViewDepth(*window);
    if (depth == 24)
        g_viewMode = 0;
    else if (depth == 8)
        g_viewMode = 1;
    if (g_adapter != nullptr)
        g_adapter(window);
}
