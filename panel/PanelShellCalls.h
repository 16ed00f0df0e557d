// What the side panel's controls ask of the application shell, which sits
// above the panel: whether the program is the active one (the main frame's
// flag, 0 while another program is in front), the interface sounds and the
// main frame's backdrop behind the panel's art, the kind of the active view,
// the frame's cursor lock and the File Open command. The
// application installs the calls at start; without them the program counts
// as active, plays no sound, the panel fills its backdrop with the
// application workspace colour, no view is active (kind 0) and the others
// do nothing.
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
    // The kind of the active view: 1 an image view, 5 a photo page, 6 a
    // contact sheet; 0 none.
    int (*activeViewKind)() = nullptr;
    // Sets or clears the main frame's cursor lock: while set the frame keeps
    // the cursor shape it shows as the pointer moves.
    void (*setCursorLock)(bool locked) = nullptr;
    // The application's File Open command.
    void (*openFile)() = nullptr;
};

void SetPanelShellCalls(const PanelShellCalls& calls);
const PanelShellCalls& GetPanelShellCalls();

// 1 without an installed call.
int PanelAppActive();
void PlayPanelSound(UINT soundString, bool asynchronous);
int PaintPanelBackdrop(HWND window, HDC dc, const RECT* clip);
int PanelActiveViewKind();
void SetPanelCursorLock(bool locked);
void RunFileOpenCommand();
