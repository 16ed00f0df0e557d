// The image documents' runner of the engine commands of an image window
// (model/ImageCommands.h): undo and redo, the clipboard, selections and the
// floating plane, layer operations, and the window notices the views send
// (a window activated, deactivated or closed).
#pragma once

#include <cstdint>

#include "model/ImageCommands.h"

struct ImageWindowRecord;

// Runs the engine command on the window and answers its status. A null
// window or one without an image answers 0 and runs nothing; otherwise the
// window becomes the command window. The window notices are built:
//   8448 activated: the window palette again, the mask blending of the
//        image's base plane, an outline block for the image (but in the
//        default window), and the window becomes the active one;
//   8449 deactivated: the base plane's older and newer versions go to the
//        end of the purgeable list, the outline is erased and its block
//        freed (but in the default window), a live tool helper ended;
//   8450 closed: the paint engine lets go of the window, a live tool helper
//        is ended, and an active window leaves no active window.
// Undo and redo bring the window's view code, zoomed size and palette in line
// with the version entered and mark the journal's items; clear, crop, the
// selection and floating-plane commands, the mask load and save through the
// separate planes 4..6 and the layer operations run as their table says.
// Codes outside the table answer 0 and change nothing.
int16_t RunImageCommand(ImageWindowRecord* window, int16_t code);
