// A presenter puts the screen surface in front of a person (or nobody) and
// feeds the display's mouse and keyboard back into the message queue. The
// headless presenter is the default; the SDL2 presenter shows a real window.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>

namespace vl::platform {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Moves pending device input into the input queue without waiting.
    virtual void PumpEvents() {}
    // Waits until device input arrives or `timeoutMs` passes (-1: no limit).
    virtual void WaitEvents(int timeoutMs) = 0;
    // Shows the screen as it is now; called when the queue goes idle.
    virtual void Present() {}
    // True when a person may be looking and typing (an interactive display).
    virtual bool IsInteractive() const { return false; }
};

Presenter& CurrentPresenter();
// Installs a presenter; null goes back to the headless one.
void SetPresenter(std::unique_ptr<Presenter> presenter);

std::unique_ptr<Presenter> CreateHeadlessPresenter();
// Null when no display can be opened.
std::unique_ptr<Presenter> CreateSdlPresenter(const char* title);

// The window whose closing ends the program; the display's quit request closes it.
void SetMainWindow(HWND hwnd);
HWND GetMainWindow();

// Writes the screen as it is now to a PNG file.
bool SaveScreenPng(const char* path);

// For the SDL2 presenter's own tests: the size of its display window (false
// without one), and a mouse button event sent through the display's event
// queue as if it came from the device.
bool SdlDisplayWindowSize(int* width, int* height);
bool SdlInjectMouseButton(int x, int y, bool down);
bool SdlInjectQuit();

} // namespace vl::platform
