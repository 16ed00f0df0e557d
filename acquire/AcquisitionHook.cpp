#include "acquire/AcquisitionHook.h"

namespace {
AcquisitionHookStandIn g_standIn = nullptr;
} // namespace

void SetAcquisitionHookForTests(AcquisitionHookStandIn standIn) { g_standIn = standIn; }

void AcquisitionHook(ImageDescriptorRecord* image, AcquisitionCompletion completion, int32_t reserved)
{
    if (g_standIn != nullptr)
        g_standIn(image, completion, reserved);
}
