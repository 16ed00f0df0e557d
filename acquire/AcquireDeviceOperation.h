// The registered command object of the device corrections (command 33340):
// the correction commands 33341 to 33350 each apply one group of the chosen
// device's description to the image, and the device menu lists the
// description files with a check mark on the chosen device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquire/DeviceDescription.h"
#include "model/DeviceMenu.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/ImageOperation.h"
#include "platform/win/WinTypes.h"

// The menu item the device menu is found by, and the correction commands.
constexpr UINT kDeviceMenuMarker = 33339;
constexpr UINT kFirstDeviceCorrectionCommand = 33341;
constexpr UINT kLastDeviceCorrectionCommand = 33350;
// Resource strings: the last entry of the device list, and a name the list leaves out.
constexpr UINT kStringDeviceListEnd = 142;
constexpr UINT kStringDeviceListSkipped = 143;

// The description group of a correction command (33343 and 33344 apply
// groups 3 and 2, 33349 and 33350 groups 9 and 8); -1 for other ids.
int DeviceGroupForCommand(UINT command);

class AcquireDeviceOperation : public ImageOperation {
public:
    AcquireDeviceOperation();
    AcquireDeviceOperation(int, int) : AcquireDeviceOperation() {}
    AcquireDeviceOperation(int, int, int, int) : AcquireDeviceOperation() {}
    ~AcquireDeviceOperation() override;

    // The first 16-bit word of the record is the correction command.
    void SetParameters(const void* block) override;
    // Only with a chosen device, and for images of more than 23 bits or grey.
    bool IsApplicable(ImageViewCore* view) override;
    // The corrections run their own operations, which save their own undo.
    int16_t Prepare() override { return 0; }
    int16_t ExecuteMode4() override { return ApplySelectedDevice(); }

    // 1 without a loaded description; else the group's status on the image.
    int16_t ApplySelectedDevice();
    // Makes the device of a device-menu command the chosen device and
    // moves the menu's check mark to it.
    virtual void SelectDevice(UINT menuId);

    // Reads the device folder's descriptions until one is named exactly
    // `name`: 1 with that one kept loaded, 0 when none is.
    int LoadDeviceByName(const char* name);
    // Every device name for the control panel's device page, then string 142.
    void ListDeviceNames(std::vector<std::string>* names);
    // Finds the submenu holding command 33339, empties it and lists the
    // description files in it; ids count down from below the plug-ins'.
    void BuildDeviceMenu(HMENU menuBar);

    uint16_t GetSelectedDevice() const { return selectedDevice_; }
    uint16_t GetCommandId() const { return commandId_; }
    DeviceDescription* GetDescription() const { return description_.get(); }
    HMENU GetDeviceMenu() const { return deviceMenu_; }

    // The corrections a run with a value 33341 to 33350 carries out come
    // with this record, handed over before the run; the device it names is
    // looked for unless the last look was for that same name (a name no
    // description file has leaves the last file read).
    void SetDeviceCorrectionRecord(const DeviceCorrectionRecord& record);
    const DeviceCorrectionRecord& GetDeviceCorrectionRecord() const { return correctionRecord_; }

private:
    DeviceDescription* EnsureDescription();
    void RefreshDeviceMenuChecks();

    DeviceCorrectionRecord correctionRecord_;
    uint16_t commandId_ = 0;
    uint16_t selectedDevice_ = 0; // the device-menu command id of the chosen device; 0 none
    std::unique_ptr<DeviceDescription> description_;
    // The name the description was last looked for by. Its own name is no
    // key: a damaged file read last keeps the name of the file before it.
    std::string lookedFor_;
    bool lookedUp_ = false;
    HMENU deviceMenu_ = nullptr;
    HMENU menuBar_ = nullptr;
};

// The first submenu of the bar that holds command 33339 at any depth.
HMENU FindDeviceMenu(HMENU menuBar);
