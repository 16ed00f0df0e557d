/*
 * Forwards the panels' requests for camera corrections to two installable function slots, and
 * turns the correction flags into the list of parameter values to run. The slots are copied when
 * installed, so the caller's structure need not outlive the call.
 */
#include "operations/editdialog/DeviceCorrections.h"

namespace {
DeviceCorrectionCalls g_correctionCalls;
} // namespace

void SetDeviceCorrectionCalls(const DeviceCorrectionCalls* calls)
{
    g_correctionCalls = calls ? *calls : DeviceCorrectionCalls{};
}

int GetDeviceCorrections(DeviceCorrectionRecord* record)
{
    if (record == nullptr || g_correctionCalls.getDeviceCorrections == nullptr)
        return 0;
    return g_correctionCalls.getDeviceCorrections(record);
}

void SetDeviceCorrectionRecord(ImageOperation* device, const DeviceCorrectionRecord* record)
{
    if (device != nullptr && g_correctionCalls.setDeviceCorrectionRecord != nullptr)
        g_correctionCalls.setDeviceCorrectionRecord(device, record);
}

// The order of the tests is the order of application, so 0x20 stands before 0x10. Flags 0x141
// write 33349, 33345 and 33347 and answer 3.
int DeviceCorrectionValues(uint16_t flags, uint16_t values[8])
{
    int n = 0;
    if (flags & kCorrectionFlag04)
        values[n++] = 33341;
    if (flags & kCorrectionFlag08)
        values[n++] = 33342;
    if (flags & kCorrectionFlag20)
        values[n++] = 33344;
    if (flags & kCorrectionFlag10)
        values[n++] = 33343;
    if (flags & kCorrectionFlag40)
        values[n++] = (flags & kCorrectionFlag01) ? 33349 : 33350;
    if (flags & kCorrectionFlag80)
        values[n++] = 33346;
    else if (flags & kCorrectionFlag01)
        values[n++] = 33345;
    if (flags & kCorrectionFlag100)
        values[n++] = 33347;
    return n;
}
