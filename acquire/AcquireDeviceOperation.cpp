#include "acquire/AcquireDeviceOperation.h"

AcquireDeviceOperation::AcquireDeviceOperation()
{
    // The documents hand device-menu ids to the registered object through
    // the device menu's selector.
    SetMenuDeviceSelector([](ImageOperation* object, UINT menuId) {
        if (auto* device = dynamic_cast<AcquireDeviceOperation*>(object))
            device->SelectDevice(menuId);
    });
}

void AcquireDeviceOperation::SelectDevice(UINT menuId) { selectedDevice_ = static_cast<uint16_t>(menuId); }
