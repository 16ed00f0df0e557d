// The entries of the floating colour palette: 256 colours of four bytes
// (red, green, blue and a fourth byte the palette keeps as it is given).
// The palette editors and the palette files read and replace them here.
#pragma once

#include <cstdint>

constexpr int kColorPaletteEntryCount = 256;
constexpr int kColorPaletteEntryBytes = 4;

// Copies `count` entries into the buffer (4 bytes each); entries past the
// palette's 256 come out white.
void GetColorPaletteEntries(uint8_t* buffer, int count);
// Replaces the first `count` entries (at most 256) from the buffer and
// shows the palette's new colours.
void SetColorPaletteEntries(const uint8_t* buffer, int count);

// Test hook: called after SetColorPaletteEntries with what it was given;
// null removes it.
using ColorPaletteEntriesWatcher = void (*)(const uint8_t* buffer, int count);
void SetColorPaletteEntriesWatcherForTests(ColorPaletteEntriesWatcher watcher);
