#include "panel/DeviceCorrectionOptions.h"

#include "operations/editdialog/DeviceCorrections.h"

int FillDeviceCorrectionOptions(DeviceCorrectionRecord* record)
{
    if (record == nullptr)
        return 0;
    record->flags = 0;
    return 0;
}
