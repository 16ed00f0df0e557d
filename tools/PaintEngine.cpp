#include "tools/PaintEngine.h"

int16_t PaintEngineHandleMessage(ImageWindowRecord*, uint16_t, uint16_t, int16_t, int16_t) { return 0; }
