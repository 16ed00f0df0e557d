// The registered command object of the device menu: acquisition through a
// device description and the device's correction commands.
#pragma once

#include <cstdint>

#include "model/DeviceMenu.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/ImageOperation.h"
#include "platform/win/WinTypes.h"

class AcquireDeviceOperation : public ImageOperation {
public:
    AcquireDeviceOperation();

    // Makes the device of a device-menu command the chosen device. The
    // device menu has no items yet, so no description is loaded and no
    // menu item changes its check mark.
    virtual void SelectDevice(UINT menuId);

    uint16_t GetSelectedDevice() const { return selectedDevice_; }

    // The corrections a run with a value 33341 to 33350 carries out come
    // with this record, handed over before the run.
    void SetDeviceCorrectionRecord(const DeviceCorrectionRecord& record) { correctionRecord_ = record; }
    const DeviceCorrectionRecord& GetDeviceCorrectionRecord() const { return correctionRecord_; }

private:
    DeviceCorrectionRecord correctionRecord_;
    uint16_t selectedDevice_ = 0; // the device-menu command id of the chosen device; 0 none
};
