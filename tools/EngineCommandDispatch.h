// The engine's dispatcher of the internal command numbers that the image
// command executor does not run itself: feathering the selection (5077),
// the image size commands (5161 to 5169, 5191; 5162 and 5163 go on to the
// executor's layer operations, 5167 does nothing).
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// Runs the code on the window and answers its status. The dispatcher's
// commands come with the editing tools and the size dialogs; until they
// install it (EditToolCalls.h) every code answers 0 and changes nothing.
int16_t DispatchImageCommand(ImageWindowRecord* window, int16_t code);
