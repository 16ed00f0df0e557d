// The camera device corrections that the control panel's correction options
// choose and the device acquisition operation (command 33340) carries out.
// The panels of the image operations reach both through slots: the control
// panel fills the record, the acquisition code hands it to its operation.
// Until they are installed no correction is chosen.
#pragma once

#include <cstdint>

class ImageOperation;

constexpr int32_t kDeviceCorrectionCommand = 33340;

// Correction flags of the record.
constexpr uint16_t kCorrectionFlag01 = 0x01;
constexpr uint16_t kCorrectionFlag04 = 0x04;
constexpr uint16_t kCorrectionFlag08 = 0x08;
constexpr uint16_t kCorrectionFlag10 = 0x10;
constexpr uint16_t kCorrectionFlag20 = 0x20;
constexpr uint16_t kCorrectionFlag40 = 0x40;
constexpr uint16_t kCorrectionFlag80 = 0x80;
constexpr uint16_t kCorrectionFlag100 = 0x100;

struct DeviceCorrectionRecord {
    uint8_t data[32] = {};
    uint16_t flags = 0;
};

struct DeviceCorrectionCalls {
    // Fills the record's flags from the correction options: non-zero when
    // any correction is chosen.
    int (*getDeviceCorrections)(DeviceCorrectionRecord* record) = nullptr;
    // Hands the record to the registered device operation before it runs.
    void (*setDeviceCorrectionRecord)(ImageOperation* device, const DeviceCorrectionRecord* record) = nullptr;
};
// Null (or a null member) leaves that call doing nothing.
void SetDeviceCorrectionCalls(const DeviceCorrectionCalls* calls);

// 0 (no correction) while no control panel is installed.
int GetDeviceCorrections(DeviceCorrectionRecord* record);
void SetDeviceCorrectionRecord(ImageOperation* device, const DeviceCorrectionRecord* record);

// The parameter values of command 33340 the flags run, in the order they
// are applied: 0x04, 0x08, 0x20, 0x10, 0x40 (33349 with 0x01, else 33350),
// 0x80 (33346) or, without 0x80 but with 0x01, 33345, then 0x100. Answers
// how many were written (at most 8).
int DeviceCorrectionValues(uint16_t flags, uint16_t values[8]);
