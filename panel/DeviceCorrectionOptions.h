// The control panel's correction options for pictures from a camera: which
// device corrections the user ticked. The operation panels ask for them
// through their slot (operations/editdialog/DeviceCorrections.h).
#pragma once

struct DeviceCorrectionRecord;

// Fills the record's flags word from the correction options: non-zero when
// any correction is chosen. The options page is not built yet, so none is
// chosen and the flags are cleared.
int FillDeviceCorrectionOptions(DeviceCorrectionRecord* record);
