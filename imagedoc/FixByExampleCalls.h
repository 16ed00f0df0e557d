// The control panel's fix-by-example page: the edit dialog with its grid of
// variations, laid over the main window, for one effect on one image.
#pragma once

struct ImageDescriptorRecord;

// Opens the page on the image for the operation of the command id (its
// effect dialog); a floating selection is placed first. The page is not
// built yet: until it is, nothing opens and the image is left as it was.
// 0 in every case.
int RunFixByExamplePage(ImageDescriptorRecord* image, int commandId);

// Another page runner (a test's); null goes back to the built-in one.
using FixByExampleRunner = int (*)(ImageDescriptorRecord* image, int commandId);
void SetFixByExampleRunner(FixByExampleRunner runner);
