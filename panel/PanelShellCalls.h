// What the side panel's controls ask of the application shell, which sits
// above the panel: whether the program is the active one (the main frame's
// flag, 0 while another program is in front), the interface sounds and the
// main frame's backdrop behind the panel's art. The application installs the
// calls at start; without them the program counts as active, plays no sound
// and the panel fills its backdrop with the application workspace colour.
//
//   SetPanelShellCalls({&MainFrameIsActive, &PlayProductSound, &PaintFrameBackdrop});
#pragma once

#include "platform/win/WinTypes.h"

struct PanelShellCalls {
    int (*appActive)() = nullptr;
    // (sound string id, asynchronous flag)
    void (*playInterfaceSound)(UINT soundString, bool asynchronous) = nullptr;
    // Fills `clip` (client coordinates of `window`) with the frame's
    // backdrop; the erase handler's result.
    int (*paintBackdrop)(HWND window, HDC dc, const RECT* clip) = nullptr;
};

void SetPanelShellCalls(const PanelShellCalls& calls);
const PanelShellCalls& GetPanelShellCalls();

// 1 without an installed call.
int PanelAppActive();
void PlayPanelSound(UINT soundString, bool asynchronous);
int PaintPanelBackdrop(HWND window, HDC dc, const RECT* clip);
