// The SDL2 presenter: the screen in a real window on the display. Only the
// program and the presenter's own tests make one; everything else sees the
// presenter interface of the window manager (platform/win/Presenter.h).
//
// Opening it sizes the emulated screen to the window it opens (see
// DisplayLayout.h); closing it remembers that size for the next run in the
// configuration folder.
#pragma once

#include "platform/win/Presenter.h"
#include "platform/win/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace vl::platform {

// Null when no display can be opened.
std::unique_ptr<Presenter> CreateSdlPresenter(const char* title);

// For the SDL2 presenter's own tests, all false (or empty) without one: the
// display window's size in window units, its scale, title and icon, the
// program cursor it shows as a picture; a
// resize of it; a mouse button, a drop of files at a window point and the
// quit request sent through the display's event queue as if they came from
// the desktop; keys and typed text; text copied on the desktop by another program, and the
// desktop's clipboard text.
bool SdlDisplayWindowSize(int* width, int* height);
int SdlDisplayScale();
std::string SdlDisplayTitle();
HICON SdlDisplayIcon();
// The program cursor whose picture the display shows, or null while it
// shows a system shape (or no program cursor could be made into one).
HCURSOR SdlDisplayPictureCursor();
bool SdlResizeDisplayWindow(int width, int height);
bool SdlInjectMouseButton(int x, int y, bool down);
bool SdlInjectDrop(const std::vector<std::string>& files, int x, int y);
bool SdlInjectQuit();
// A key by SDL key code, pressed or released, as the display sends it; a
// press with `text` sends that text input after it, as a keyboard layout
// does for a key that types. Text alone is what an input method sends.
bool SdlInjectKey(int sdlKey, bool down, const char* text = nullptr);
bool SdlInjectText(const char* text);
bool SdlCopyOnDesktop(const std::string& text);
std::string SdlDesktopClipboardText();

} // namespace vl::platform
