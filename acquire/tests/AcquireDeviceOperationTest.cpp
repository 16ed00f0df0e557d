// The device menu's command object: a device-menu id handed to the
// registered object through the device menu makes that device the chosen
// one, and any other command object is left alone.
#include "acquire/AcquireDeviceOperation.h"

#include <gtest/gtest.h>

#include "model/DeviceMenu.h"

TEST(AcquireDeviceOperation, ADeviceMenuIdMakesItsDeviceTheChosenOne)
{
    AcquireDeviceOperation device;
    EXPECT_EQ(device.GetSelectedDevice(), 0);
    SelectMenuDevice(&device, 27995);
    EXPECT_EQ(device.GetSelectedDevice(), 27995);

    ImageOperation other;
    SelectMenuDevice(&other, 27990);
    EXPECT_EQ(device.GetSelectedDevice(), 27995);
    SetMenuDeviceSelector(nullptr);
}
