#include "tools/ImageCommandDispatch.h"

#include "model/ImageCommands.h"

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
    if (IsImageSizeCode(code) && g_sizeRunner != nullptr)
        return g_sizeRunner(window, code);
    return 0;
}

int16_t UnsupportedRegionOperation(ImageDescriptorRecord*, ImageDescriptorRecord*, int16_t, const ShortRect*,
                                   const ShortRect*)
{
    return -1;
}
