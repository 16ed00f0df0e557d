// The working bodies of the display tool calls (DisplayToolCalls.h), for the
// table that holds them.
#pragma once

#include "model/DisplayToolCalls.h"

namespace displaytools {

int16_t PrepareBands(ImageWindowRecord* window, DisplayBandPlan* plan);
const uint8_t* FillBand(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                        const DisplayRows* handedIn);
void ReleaseBands(ImageWindowRecord* window, TmmRegionBuffer* buffer);

} // namespace displaytools
