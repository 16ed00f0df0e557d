#include "tools/ImageCommandDispatch.h"

#include "model/ImageCommands.h"
#include "operations/filters/EngineAmountDialogs.h"
#include "operations/panels/FloatImageControlsDialog.h"

namespace {

ImageSizeCommandRunner g_sizeRunner = nullptr;

bool IsImageSizeCode(int16_t code)
{
    return code == 5161 || (code >= 5164 && code <= 5166) || code == 5168 || code == 5169 || code == 5191;
}

} // namespace

void SetImageSizeCommandRunner(ImageSizeCommandRunner runner) { g_sizeRunner = runner; }

ImageSizeCommandRunner GetImageSizeCommandRunner() { return g_sizeRunner; }

int16_t RunEngineImageCommand(ImageWindowRecord* window, int16_t code)
{
    if (code == 5162 || code == 5163)
        return ExecuteImageCommand(window, code);
    // The commands that ask for their amounts first.
    switch (code) {
    case 5050: return RunFloatImageControlsDialog(window);
    case 5077: return RunFeatherDialog(window);
    case 5090: return RunBorderDialog(window);
    case 5143: return RunCommand5143Dialog(window);
    case 5144: return RunCommand5144Dialog(window);
    default: break;
    }
    if (IsImageSizeCode(code) && g_sizeRunner != nullptr)
        return g_sizeRunner(window, code);
    return 0;
}

int16_t UnsupportedRegionOperation(ImageDescriptorRecord*, ImageDescriptorRecord*, int16_t, const ShortRect*,
                                   const ShortRect*)
{
    return -1;
}
