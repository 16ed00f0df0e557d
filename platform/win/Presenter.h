// A presenter puts the screen surface in front of a person (or nobody) and
// feeds the display's mouse and keyboard back into the message queue. The
// message queue pumps and waits through the current one. The headless
// presenter is the default; the SDL2 presenter (platform/present/) shows a
// real window and is installed only by the program itself.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <string>

namespace vl::platform {

class SoundDevice;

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
    // The display's own clipboard, for text only (UTF-8, lines ended by line
    // feeds), where the display has one. The layer's clipboard reads it when
    // told that it changed (DesktopClipboardChanged) and writes it when its
    // own content changes. False: there is no desktop clipboard.
    virtual bool DesktopClipboardText(std::string* text)
    {
        (void)text;
        return false;
    }
    virtual void SetDesktopClipboardText(const std::string& text) { (void)text; }
    // The display's sound output, where it has one; null: sounds go to the
    // silent device (see Sound.h).
    virtual SoundDevice* Sound() { return nullptr; }
    // The whole display and the part of it the desktop leaves to programs
    // (without its panels and docks), in screen pixels, where a display
    // exists. False: there is none.
    virtual bool UsableDisplayBounds(RECT* display, RECT* usable) const
    {
        (void)display;
        (void)usable;
        return false;
    }
};

Presenter& CurrentPresenter();
// Installs a presenter; null goes back to the headless one.
void SetPresenter(std::unique_ptr<Presenter> presenter);

std::unique_ptr<Presenter> CreateHeadlessPresenter();

// Writes the screen as it is now to a PNG file.
bool SaveScreenPng(const char* path);

// When the display a presenter shows on is lost (the X server ended or the
// connection broke), nothing more can be shown and no input comes: the
// presenter stops drawing, runs the handler (the program saves its settings,
// removes its spill files and gives up its single-instance lock) and ends
// the process with status 1. Without a handler it only ends it.
using DisplayLostHandler = void (*)();
void SetDisplayLostHandler(DisplayLostHandler handler);
DisplayLostHandler GetDisplayLostHandler();

} // namespace vl::platform
