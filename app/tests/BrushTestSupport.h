// The painting state brush tests start from: no tool, no hooks, an idle
// paint engine and mouse dispatch, stroke points kept in the engine's own
// list, nothing journaled, and the given current colours.
#pragma once

#include "imagedoc/ImageViewCore.h"
#include "prefs/PreferencesBlock.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/ViewMouseDispatch.h"

namespace app_test {

inline void ResetBrushPainting(const BYTE foreground[4], const BYTE background[4])
{
    ResetEngineToolState();
    ResetEngineToolHooks();
    ResetPaintEngine();
    ResetViewMouseDispatch();
    SetViewTrackingFlag(0);
    SetPaintJournalCallbacks(nullptr, nullptr, nullptr);
    SetPaintPointCallbacks([]() -> void* { return LockPaintPointList(); }, UnlockPaintPointList, ClearPaintPointList,
                           AppendPaintPoint);
    SetForegroundColor(foreground);
    SetBackgroundColor(background);
}

} // namespace app_test
