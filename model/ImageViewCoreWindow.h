// The image window an image view's core shows, for the code below the image
// documents that is handed a view core (the operations run on one). The
// image documents install the reader when they make their first view core;
// until then no core shows a window.
#pragma once

class ImageViewCore;
struct ImageWindowRecord;

// The core's window; null for a null core or while no reader is installed.
ImageWindowRecord* GetViewCoreImageWindow(const ImageViewCore* view);

using ViewCoreWindowReader = ImageWindowRecord* (*)(const ImageViewCore* view);
void SetViewCoreWindowReader(ViewCoreWindowReader reader);
