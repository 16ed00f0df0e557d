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
    // Ends a WaitEvents now or soon. Called from any thread (see
    // WakeMessageLoop); must not touch anything but the presenter's own
    // thread-safe waiting.
    virtual void Wake() {}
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
    // Shows the screen over the whole display (on) or in its window again
    // (off); the screen takes the size of what shows it. False where there
    // is no display to fill (the screen keeps its size).
    virtual bool SetFullScreen(bool on)
    {
        (void)on;
        return false;
    }
};

Presenter& CurrentPresenter();
// Installs a presenter; null goes back to the headless one.
void SetPresenter(std::unique_ptr<Presenter> presenter);

std::unique_ptr<Presenter> CreateHeadlessPresenter();

// For another thread that has news for the program (a quit signal came):
// the message loop's wait ends at once, and at its next look at the queue
// the main thread runs the wake handler. The loop need not poll for such
// news with a timer. Safe from any thread.
void WakeMessageLoop();
// The function the main thread runs after a WakeMessageLoop; null for none.
void SetWakeHandler(void (*handler)());
// Runs the wake handler when a wake is pending (the queue does this).
void RunPendingWake();

// For long work that runs without waiting for messages (file reading,
// filters): moves the display's input into the queue and shows what was
// drawn since the last frame, at most once every `intervalMs` milliseconds
// of GetTickCount. Windows owed a paint outside the documents' views are
// painted first (PaintOutsideDocuments), so that the desktop, the frames,
// the status bar and the progress window show as they are now; the views
// are left alone while the work may be changing what they show. Answers
// whether this call presented; never on a presenter that is not
// interactive (nobody looks at it).
constexpr uint32_t kWorkFrameIntervalMs = 50;
bool PresentDuringWork(uint32_t intervalMs = kWorkFrameIntervalMs);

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
