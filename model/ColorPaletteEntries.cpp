/*
 * Holds one palette table for the whole program and copies blocks of colours in and out of it.
 * Both copies stop at the table's size and whiten what the source cannot cover. A set calls the
 * changed hook, then the watcher, so both find the table already replaced; writes through
 * ColorPaletteEntryTable call neither.
 */
#include "model/ColorPaletteEntries.h"

#include <algorithm>
#include <cstring>

namespace {

// The floating colour palette's colours, for as long as the program runs.
struct FloatingPaletteEntries {
    uint8_t entries[kColorPaletteEntryCount][kColorPaletteEntryBytes] = {};
    ColorPaletteEntriesChanged changed = nullptr;
    ColorPaletteEntriesWatcher watcher = nullptr;
};

FloatingPaletteEntries& Palette()
{
    // Built on first use, so a hook set from another file's static initialiser finds it ready.
    static FloatingPaletteEntries palette;
    return palette;
}

} // namespace

uint8_t (*ColorPaletteEntryTable())[kColorPaletteEntryBytes] { return Palette().entries; }

int GetColorPaletteEntries(uint8_t* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return 0;
    // The buffer needs room for all `count` entries: 300 copies 256 and whitens 256 to 299.
    const int kept = std::min(count, kColorPaletteEntryCount);
    std::memcpy(buffer, Palette().entries, static_cast<size_t>(kept) * kColorPaletteEntryBytes);
    // Past the palette only the colour is whitened; the fourth byte stays
    // the caller's.
    for (int i = kept; i < count; ++i)
        std::memset(buffer + static_cast<size_t>(i) * kColorPaletteEntryBytes, 255, 3);
    return kept;
}

int SetColorPaletteEntries(const uint8_t* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return 0;
    const int kept = std::min(count, kColorPaletteEntryCount);
    std::memcpy(Palette().entries, buffer, static_cast<size_t>(kept) * kColorPaletteEntryBytes);
    // A count of 16 whitens entries 16 to 255, whose fourth bytes keep their old values.
    for (int i = kept; i < kColorPaletteEntryCount; ++i)
        std::memset(Palette().entries[i], 255, 3);
    if (Palette().changed != nullptr)
        Palette().changed();
    // The watcher gets the caller's count, not the clamped one.
    if (Palette().watcher != nullptr)
        Palette().watcher(buffer, count);
    return kept;
}

void SetColorPaletteEntriesChangedHook(ColorPaletteEntriesChanged hook) { Palette().changed = hook; }
void SetColorPaletteEntriesWatcherForTests(ColorPaletteEntriesWatcher watcher) { Palette().watcher = watcher; }
