// Drives the user interface in tests: finds windows by class, text or id,
// queues mouse and key input at window coordinates, pumps the queue until
// nothing is left, moves the hand-driven clock and answers modal windows.
//
//   UiDriver ui;                          // manual clock at 0, clean state
//   HWND ok = ui.FindById(dialog, IDOK);
//   ui.Click(ok, 5, 5);
//   ui.PumpUntilIdle();
//   EXPECT_TRUE(ui.Failures().empty());
#pragma once

#include "platform/win/Input.h"
#include "platform/win/User.h"

#include <functional>
#include <string>
#include <vector>

namespace vl::platform::test {

class UiDriver {
public:
    UiDriver();
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // Look-ups over every window, top-level windows and their descendants,
    // in z-order; `within` limits the search to one window's descendants.
    HWND FindByClass(const char* className, HWND within = nullptr) const;
    HWND FindByText(const char* text, HWND within = nullptr) const;
    HWND FindById(HWND parent, int id) const;

    // Mouse input at client coordinates of a window.
    void MoveMouse(HWND hwnd, int x, int y);
    void MouseDown(HWND hwnd, int x, int y, MouseButton button = MouseButton::Left);
    void MouseUp(HWND hwnd, int x, int y, MouseButton button = MouseButton::Left);
    void Click(HWND hwnd, int x, int y, MouseButton button = MouseButton::Left);
    void DoubleClick(HWND hwnd, int x, int y, MouseButton button = MouseButton::Left);
    // Press at one point, move to the other in `steps` moves, release.
    void Drag(HWND hwnd, POINT from, POINT to, int steps = 4);
    // Mouse input at screen coordinates (frames, captions).
    void MoveMouseScreen(POINT pt);
    void MouseDownScreen(POINT pt, MouseButton button = MouseButton::Left);
    void MouseUpScreen(POINT pt, MouseButton button = MouseButton::Left);

    // Keys by virtual-key code; Press is down and up.
    void KeyDown(UINT vk);
    void KeyUp(UINT vk);
    void Press(UINT vk);
    // Press with modifiers held (VK_CONTROL, VK_SHIFT, VK_MENU).
    void Press(UINT vk, std::initializer_list<UINT> modifiers);
    // Types plain ASCII text with the keys that make it.
    void Type(const std::string& text);
    // Types UTF-8 text as a display with its own keyboard layout sends it:
    // each character as text right after the press of its key (US keys,
    // with Shift where needed), a character off those keys after a press
    // without a virtual key (a dead key's or another layout's). Enter, Tab
    // and Backspace in the text are pressed as keys.
    void TypeText(const std::string& utf8);

    // Dispatches everything waiting (posted messages, input, paints, due
    // timers) without moving the clock. Returns the number of messages.
    int PumpUntilIdle(int limit = 100000);
    // Moves the clock forward, delivering each timer tick on the way.
    void AdvanceClock(uint64_t ms);

    // Open pop-up menus, outermost first (windows of class kMenuPopupClass).
    std::vector<HWND> OpenMenuPopups() const;
    // The innermost open pop-up menu, null when none is open.
    HWND OpenMenuPopup() const;

    // Answers modal windows: called with the innermost modal window when its
    // loop is idle; returns true when it acted.
    void SetResponder(std::function<bool(HWND modal)> responder);

    // Waits that could never end (modal windows nobody answered, ...).
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

// Puts the window system back to its starting state: every window
// destroyed, queue, timers, hooks, input and capture cleared.
void ResetWindowSystem();

} // namespace vl::platform::test
