#include "model/ColorPaletteEntries.h"

#include <algorithm>
#include <cstring>

#include "model/ColorPaletteSync.h"

namespace {

// The floating colour palette's colours, for as long as the program runs.
struct FloatingPaletteEntries {
    uint8_t entries[kColorPaletteEntryCount][kColorPaletteEntryBytes] = {};
    ColorPaletteEntriesWatcher watcher = nullptr;
};

FloatingPaletteEntries& Palette()
{
    static FloatingPaletteEntries palette;
    return palette;
}

} // namespace

void GetColorPaletteEntries(uint8_t* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return;
    const int kept = std::min(count, kColorPaletteEntryCount);
    std::memcpy(buffer, Palette().entries, static_cast<size_t>(kept) * kColorPaletteEntryBytes);
    if (count > kept)
        std::memset(buffer + static_cast<size_t>(kept) * kColorPaletteEntryBytes, 255,
                    static_cast<size_t>(count - kept) * kColorPaletteEntryBytes);
}

void SetColorPaletteEntries(const uint8_t* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return;
    const int kept = std::min(count, kColorPaletteEntryCount);
    std::memcpy(Palette().entries, buffer, static_cast<size_t>(kept) * kColorPaletteEntryBytes);
    if (Palette().watcher != nullptr)
        Palette().watcher(buffer, count);
}

void SetColorPaletteEntriesWatcherForTests(ColorPaletteEntriesWatcher watcher) { Palette().watcher = watcher; }
