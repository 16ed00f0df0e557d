// The control panel's device correction page: the corrections for the
// device a picture came from, run on one image.
#pragma once

struct ImageDescriptorRecord;

// Opens the page on the image. The page is not built yet: until it is,
// nothing opens and the image is left as it was. 0 in every case.
int RunDeviceCorrectionPage(ImageDescriptorRecord* image);

// Another page runner (a test's); null goes back to the built-in one.
using DeviceCorrectionRunner = int (*)(ImageDescriptorRecord* image);
void SetDeviceCorrectionRunner(DeviceCorrectionRunner runner);
