/*
 * Keeps two repaint flags for the tools and the renderer, and forwards the drawing requests to
 * whatever the display and view call tables hold.
 */
#include "model/ToolRepaint.h"

#include "model/DisplayToolCalls.h"
#include "model/ViewToolCalls.h"

namespace {

int32_t g_toolPainting = 0;
int32_t g_displayEnabled = 1;

} // namespace

int32_t GetToolPaintingFlag() { return g_toolPainting; }

// Stores the value as given, without counting nested calls, so an inner reset to 0 ends the outer
// paint too.
void SetToolPaintingFlag(int32_t flag) { g_toolPainting = flag; }

int32_t GetDisplayEnabledFlag() { return g_displayEnabled; }

void SetDisplayEnabledFlag(int32_t flag) { g_displayEnabled = flag; }

void RedrawFrameForRepaint(ImageWindowRecord* window, int phase)
{
    GetDisplayToolCalls().redrawFrameForRepaint(window, phase);
}

int DrawToolHelperFeedback() { return GetDisplayToolCalls().drawToolHelperFeedback(); }

void RefreshImageArea(const ShortRect* area) { GetViewToolCalls().refreshImageArea(area); }
