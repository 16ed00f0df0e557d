#include "operations/panels/FloatImageControlsDialog.h"

namespace {

FloatImageControlsDialogRunner g_runner = nullptr;

} // namespace

int16_t RunFloatImageControlsDialog(ImageWindowRecord* window)
{
    return g_runner != nullptr ? g_runner(window) : 0;
}

void SetFloatImageControlsDialogRunner(FloatImageControlsDialogRunner runner) { g_runner = runner; }
