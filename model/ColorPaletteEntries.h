// The entries of the floating colour palette: 256 colours of four bytes
// (red, green, blue and a fourth byte the palette keeps as it is given).
// The palette editors and the palette files read and replace them here; the
// palette window shows them and its clicks pick from them.
#pragma once

#include <cstdint>

constexpr int kColorPaletteEntryCount = 256;
constexpr int kColorPaletteEntryBytes = 4;

// Copies min(count, 256) entries into the buffer (4 bytes each); entries
// from 256 to count - 1 get red, green and blue 255. Answers the number
// copied, 0 for a null buffer.
int GetColorPaletteEntries(uint8_t* buffer, int count);
// Replaces the first min(count, 256) entries from the buffer and makes the
// rest white; the palette window is told (it keeps RGB edits and redraws).
// Answers the number copied, 0 for a null buffer.
int SetColorPaletteEntries(const uint8_t* buffer, int count);

// The 256 entries themselves, for the palette window that owns their
// meaning.
uint8_t (*ColorPaletteEntryTable())[kColorPaletteEntryBytes];

// Told after SetColorPaletteEntries replaced entries; null removes it.
using ColorPaletteEntriesChanged = void (*)();
void SetColorPaletteEntriesChangedHook(ColorPaletteEntriesChanged hook);

// Test hook: called after SetColorPaletteEntries with what it was given;
// null removes it.
using ColorPaletteEntriesWatcher = void (*)(const uint8_t* buffer, int count);
void SetColorPaletteEntriesWatcherForTests(ColorPaletteEntriesWatcher watcher);
