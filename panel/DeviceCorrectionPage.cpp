#include "panel/DeviceCorrectionPage.h"

namespace {

DeviceCorrectionRunner g_runner = nullptr;

} // namespace

int RunDeviceCorrectionPage(ImageDescriptorRecord* image)
{
    if (g_runner != nullptr)
        return g_runner(image);
    return 0;
}

void SetDeviceCorrectionRunner(DeviceCorrectionRunner runner) { g_runner = runner; }
