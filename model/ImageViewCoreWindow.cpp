/*
 * Passes a view core to an installed reader function, so that code below the image documents can
 * find its window.
 */
#include "model/ImageViewCoreWindow.h"

namespace {

ViewCoreWindowReader g_reader = nullptr;

} // namespace

ImageWindowRecord* GetViewCoreImageWindow(const ImageViewCore* view)
{
    return view != nullptr && g_reader != nullptr ? g_reader(view) : nullptr;
}

void SetViewCoreWindowReader(ViewCoreWindowReader reader) { g_reader = reader; }
