// Work a tool leaves pending on an image window (a crop frame not yet
// applied, a shape still being drawn) is finished before another command
// acts on the window.
#pragma once

struct ImageWindowRecord;

// Lets the current tool finish its pending work on the window. No tool
// keeps pending work yet, so there is nothing to finish.
void EndPendingToolAction(ImageWindowRecord* window);
