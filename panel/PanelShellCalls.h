// What the side panel's controls ask of the application shell, which sits
// above the panel: whether the program is the active one (the main frame's
// flag, 0 while another program is in front) and the interface sounds. The
// application installs the calls at start; without them the program counts
// as active and plays no sound.
//
//   SetPanelShellCalls({&MainFrameIsActive, &PlayProductSound});
#pragma once

#include "platform/win/WinTypes.h"

struct PanelShellCalls {
    int (*appActive)() = nullptr;
    // (sound string id, asynchronous flag)
    void (*playInterfaceSound)(UINT soundString, bool asynchronous) = nullptr;
};

void SetPanelShellCalls(const PanelShellCalls& calls);
const PanelShellCalls& GetPanelShellCalls();

// 1 without an installed call.
int PanelAppActive();
void PlayPanelSound(UINT soundString, bool asynchronous);
