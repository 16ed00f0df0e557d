// Internal links between the queue, the input queue, timers and painting.
#pragma once

#include "platform/win/User.h"

#include <cstdint>
#include <string>

namespace vl::platform::user {

struct MessageFilter {
    HWND hwnd = nullptr;  // null: any window; (HWND)-1: thread messages only
    UINT min = 0;
    UINT max = 0;
    bool Accepts(HWND target, UINT message) const;
    bool AcceptsMessage(UINT message) const;
};

// Input: turns the next matching raw mouse or key event into a message.
bool TakeInputMessage(const MessageFilter& f, bool remove, MSG* out);
UINT InputStatus();  // QS_KEY, QS_MOUSEMOVE, QS_MOUSEBUTTON of what is waiting
void ResetInput();
// Key and button presses handed out so far (tells whether Alt was pressed alone).
unsigned InputPressCount();
// The character a key makes with the current key state, 0 for none.
int CharacterForKey(UINT vk);
// For the key press handed out last as `msg`, when it came from a display
// that types its own characters: true, with the characters the display
// sent with it (empty when it sent none, or when they were taken before).
bool TakeDisplayTextOfKey(const MSG& msg, std::u32string* text);

// Timers: the next due timer message.
bool TakeTimerMessage(const MessageFilter& f, bool remove, MSG* out);
// Milliseconds until the next timer is due (0 when one is due), -1 without timers.
int64_t NextTimerDelay();
bool AnyTimerDue();
void ResetTimers();

void ResetQueue();
void ResetHooks();
LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam);
bool HasHooks(int idHook);

// Stamps of the message being handled.
void SetMessageStamp(DWORD time, POINT pt);

// Calls the responder of the innermost modal loop when the clock is manual
// and nothing else can happen. True when it acted.
bool OfferIdleToResponder();
// Reports a wait that can never end.
void ReportStall(const char* what);

} // namespace vl::platform::user
