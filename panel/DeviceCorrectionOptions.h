// The control panel's correction options for pictures from a camera: which
// device and which of its corrections the device correction page has
// chosen. The operation panels ask for them through their slot
// (operations/editdialog/DeviceCorrections.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DeviceCorrectionRecord;

// The choices of the page: the mode (A 1804, B 1805) and the nine boxes
// 1806 .. 1814, by control id.
constexpr int16_t kCorrectionModeA = 1804;
constexpr int16_t kCorrectionModeB = 1805;
constexpr int16_t kFirstCorrectionBox = 1806;
constexpr int kCorrectionBoxCount = 9;

struct DeviceCorrectionChoices {
    bool modeA = true;
    bool modeB = false;
    bool boxes[kCorrectionBoxCount] = {};
    bool Box(int controlId) const
    {
        const int i = controlId - kFirstCorrectionBox;
        return i >= 0 && i < kCorrectionBoxCount && boxes[i];
    }
};

// The record's flag word for the choices: the boxes of the mode not chosen
// do not count.
uint16_t DeviceCorrectionFlags(const DeviceCorrectionChoices& choices);
// Non-zero when the flags run a correction (mode A, or any box).
int DeviceCorrectionFlagsRunSomething(uint16_t flags);
// The device name into the record's 32-character field, cut to 31
// characters and the terminator.
void SetDeviceCorrectionName(DeviceCorrectionRecord* record, const std::string& name);

// Fills the record from the open device correction page: the device name
// and the flags. Non-zero when a correction is chosen; 0 and no flags while
// no page is open.
int FillDeviceCorrectionOptions(DeviceCorrectionRecord* record);

// What the page asks of the layers above: the device names of the device
// descriptions (ending with the entry of string 142), and the current
// device-description device name. Without them the list holds string 142's
// entry only and the current name is empty.
struct DeviceCorrectionNameCalls {
    void (*listDeviceDescriptionNames)(std::vector<std::string>* names) = nullptr;
    std::string (*getDeviceName)() = nullptr;
    void (*setDeviceName)(const std::string& name) = nullptr;
};
void SetDeviceCorrectionNameCalls(const DeviceCorrectionNameCalls& calls);
const DeviceCorrectionNameCalls& GetDeviceCorrectionNameCalls();
