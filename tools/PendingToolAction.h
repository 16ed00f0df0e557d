// Work a tool leaves pending on an image window (a crop frame not yet
// applied, a free transform, a shape still being drawn) is finished before
// another command acts on the window or the window closes.
#pragma once

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Lets the current engine tool finish its pending work on the window: the
// finish callback of the crop frame (code 29) with the window, those of the
// free transforms (30, 31) with the window and mode 0; then a live tool
// helper is ended. When any of these ran, no engine tool is current after.
void EndPendingToolAction(ImageWindowRecord* window);

// Whether a tool helper (the rubber band of a shape being drawn) is alive,
// and ending it (ShapeHelperDispatch.cpp).
bool HasToolHelper();
void FinishToolHelper();
// Ends a live tool helper that works on a window of the image, so that a
// shape still being drawn there (a curve waiting with its handles) goes
// into the picture as one undoable change; afterwards no engine tool is
// current, as after EndPendingToolAction. A helper on another picture is
// left alone. True when one was ended.
bool FinishToolHelperOnImage(const ImageDescriptorRecord* image);
