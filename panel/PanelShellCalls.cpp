#include "panel/PanelShellCalls.h"

namespace {

PanelShellCalls& Calls()
{
    static PanelShellCalls calls;
    return calls;
}

} // namespace

void SetPanelShellCalls(const PanelShellCalls& calls) { Calls() = calls; }

const PanelShellCalls& GetPanelShellCalls() { return Calls(); }

int PanelAppActive() { return Calls().appActive != nullptr ? Calls().appActive() : 1; }

void PlayPanelSound(UINT soundString, bool asynchronous)
{
    if (Calls().playInterfaceSound != nullptr)
        Calls().playInterfaceSound(soundString, asynchronous);
}
