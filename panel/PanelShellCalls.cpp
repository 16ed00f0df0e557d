/*
 * Passes the panel controls' requests to the shell through one process-wide table of function
 * pointers, tested at each call. Where a pointer is null, the queries return fixed defaults and
 * the commands do nothing, but the backdrop is still painted, by the code here.
 */
#include "panel/PanelShellCalls.h"

#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"

namespace {

PanelShellCalls& Calls()
{
    static PanelShellCalls calls;
    return calls;
}

} // namespace

void SetPanelShellCalls(const PanelShellCalls& calls) { Calls() = calls; }

const PanelShellCalls& GetPanelShellCalls() { return Calls(); }

// The default of 1 matters: CRemoteSlider ignores pointer moves when this is 0.
int PanelAppActive() { return Calls().appActive != nullptr ? Calls().appActive() : 1; }

void PlayPanelSound(UINT soundString, bool asynchronous)
{
    if (Calls().playInterfaceSound != nullptr)
        Calls().playInterfaceSound(soundString, asynchronous);
}

int PaintPanelBackdrop(HWND window, HDC dc, const RECT* clip)
{
    if (Calls().paintBackdrop != nullptr)
        return Calls().paintBackdrop(window, dc, clip);
    RECT area{};
    if (clip != nullptr)
        area = *clip;
    else
        GetClientRect(window, &area);
    // The system owns this brush, so it is not deleted here.
    FillRect(dc, &area, GetSysColorBrush(COLOR_APPWORKSPACE));
    return 1;
}

int PanelActiveViewKind() { return Calls().activeViewKind != nullptr ? Calls().activeViewKind() : 0; }

void SetPanelCursorLock(bool locked)
{
    if (Calls().setCursorLock != nullptr)
        Calls().setCursorLock(locked);
}

void RunFileOpenCommand()
{
    if (Calls().openFile != nullptr)
        Calls().openFile();
}
