// Entry points of the image operations that other parts of the program call
// at fixed places and that have nothing to do there. They are named so that
// each call site says what it hands over, and so that a later change has one
// place to go.
#pragma once

#include <cstdint>

struct ImageWindowRecord;
struct DisplayRows;

// Answers 0.
int ImageHookReturnZero();
// Engine command 5168 of the image size family: leaves the image and its
// windows as they are.
void ImageSizeCommandHook(ImageWindowRecord* window);
// The mouse events of view tool type 258 (event flags masked by 0x83ff):
// that tool does nothing with the mouse.
void NoOpToolMouseHandler(ImageWindowRecord* view, uint16_t flags);
// Called by the zoomed renderer for every band it draws, before the band
// goes to the screen.
void DisplayBandHook(const DisplayRows* band);
