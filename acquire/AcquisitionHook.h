// The acquisition hook: a device fills the image record it is handed and
// then calls the completion action with it. No device is served through it
// in this program, so it does nothing.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

using AcquisitionCompletion = void (*)(ImageDescriptorRecord* image);

void AcquisitionHook(ImageDescriptorRecord* image, AcquisitionCompletion completion, int32_t reserved);

// Test hook: told of every call in place of the hook; null gives it back.
using AcquisitionHookStandIn = void (*)(ImageDescriptorRecord* image, AcquisitionCompletion completion,
                                        int32_t reserved);
void SetAcquisitionHookForTests(AcquisitionHookStandIn standIn);
