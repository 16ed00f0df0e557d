#include "tools/CurrentEngineTool.h"

namespace {

int16_t g_toolCode = -1;
int16_t g_mouseMode = 0;

} // namespace

void SelectTool(int16_t code)
{
    if (code == g_toolCode)
        return;
    DeselectEngineTool();
    if (code == -1)
        return;
    g_toolCode = code;
}

void DeselectEngineTool() { g_toolCode = -1; }

int16_t GetEffectiveToolId() { return g_toolCode; }

int16_t GetImageMouseMode() { return g_mouseMode; }

void SetImageMouseMode(int16_t mode) { g_mouseMode = mode; }

void ResetEngineToolState()
{
    g_toolCode = -1;
    g_mouseMode = 0;
}
