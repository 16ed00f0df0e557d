// Bringing the screen display up and down with the engine: capabilities,
// display gamma, screen palettes, the tile blit, and the display path that
// the DIB drawing of the engine services goes through.
#pragma once

#include "platform/win/WinTypes.h"

// Start-up, in this order: the display depth with the resource instance,
// the screen palettes, the blit state, and the DIB drawing's link to the
// display path.
void InitScreenDisplay(HINSTANCE instance);
// Shut-down: the blit state and the screen palettes.
void FreeScreenDisplay();
// Only the DIB drawing's link to the display path (InitScreenDisplay makes it).
void InstallDibDisplayPath();
