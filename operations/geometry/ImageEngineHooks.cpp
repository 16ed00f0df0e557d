/*
 * Empty bodies that ignore their arguments; the one answer is 0.
 */
#include "operations/geometry/ImageEngineHooks.h"

int ImageHookReturnZero() { return 0; }

void ImageSizeCommandHook(ImageWindowRecord*) {}

void NoOpToolMouseHandler(ImageWindowRecord*, uint16_t) {}

void DisplayBandHook(const DisplayRows*) {}
