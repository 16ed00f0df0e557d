// Revert: throwing away the changes made to an image since it was last
// read and reading it again from its file, after the confirmation dialog
// 309. The same reload serves the restore-from-file brush, which paints the
// stored pixels back into the image.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

constexpr int16_t kRevertDialogTemplate = 309;

// True when the window's image is changed and has a file (no title number).
bool CanRevert(const ImageWindowRecord* window);

// Asks with dialog 309. OK ends the paint engine's work on the window,
// reads the image again from its file through its document (nothing
// changes when the file cannot be read), brings the window's zoomed size in
// line with the image read and redraws every view of it. Cancel changes
// nothing. A dialog that cannot be opened is not run.
void ShowRevertDialog(ImageWindowRecord* window);

// The paint engine's loader for the restore-from-file brush (installed at
// engine start): the image's auxiliary plane takes the pixels of the image
// as its file holds them, reserved under the serial of the copy they were
// read into. 1 when loaded, 0 when the image has no document or its file
// cannot be read.
int LoadStoredImageIntoAuxiliaryPlane(ImageDescriptorRecord* image);
