#include "tools/ViewMouseDispatch.h"

#include "model/ViewToolCalls.h"

int16_t ViewToolMouseDispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    return GetViewToolCalls().viewToolMouseDispatch(window, message, x, y);
}

int TestToolHintState(const ImageWindowRecord* window) { return GetViewToolCalls().testToolHintState(window); }
