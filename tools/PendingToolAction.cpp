/*
 * Runs the finish callback registered for the effective tool id, then ends a live tool helper, and
 * deselects the tool only when at least one of these ran.
 */
#include "tools/PendingToolAction.h"

#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"

void EndPendingToolAction(ImageWindowRecord* window)
{
    const EngineToolHooks& hooks = GetEngineToolHooks();
    bool ran = false;
    switch (GetEffectiveToolId()) {
    case 29:
        if (hooks.tool29Finish != nullptr) {
            hooks.tool29Finish(window);
            ran = true;
        }
        break;
    case 30:
        if (hooks.tool30Finish != nullptr) {
            hooks.tool30Finish(window, 0);
            ran = true;
        }
        break;
    case 31:
        if (hooks.tool31Finish != nullptr) {
            hooks.tool31Finish(window, 0);
            ran = true;
        }
        break;
    default: break;
    }
    if (HasToolHelper()) {
        FinishToolHelper();
        ran = true;
    }
    // An id with no registered callback leaves the flag false, so tool 29 without its hook and
    // without a live helper stays current.
    if (ran)
        DeselectEngineTool();
}

