// The SDL2 presenter: the screen in a real window on the display. Only the
// program and the presenter's own tests make one; everything else sees the
// presenter interface of the window manager (platform/win/Presenter.h).
#pragma once

#include "platform/win/Presenter.h"

#include <memory>

namespace vl::platform {

// Null when no display can be opened.
std::unique_ptr<Presenter> CreateSdlPresenter(const char* title);

// For the SDL2 presenter's own tests: the size of its display window (false
// without one), and a mouse button event sent through the display's event
// queue as if it came from the device.
bool SdlDisplayWindowSize(int* width, int* height);
bool SdlInjectMouseButton(int x, int y, bool down);
bool SdlInjectQuit();

} // namespace vl::platform
