#include "imagedoc/ImageViewCore.h"

namespace {
ImageViewCore* g_currentViewCore = nullptr;
} // namespace

ImageViewCore* GetCurrentViewCore() { return g_currentViewCore; }
void SetCurrentViewCore(ImageViewCore* core) { g_currentViewCore = core; }
