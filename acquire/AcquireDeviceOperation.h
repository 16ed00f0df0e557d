// The registered command object of the device menu: acquisition through a
// device description and the device's correction commands.
#pragma once

#include "operations/ImageOperation.h"

class AcquireDeviceOperation : public ImageOperation {};
