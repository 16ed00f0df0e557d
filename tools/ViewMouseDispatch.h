// The engine's mouse procedure of an image window, for everything that is
// not a tool object of its own: the image view calls it when no tool is
// current, and the tools that work through the engine forward their events
// to it.
//
// The message word: bits 0 to 9 the message (0x200 move, 0x201 to 0x203
// button down, up and double click, 0x204 to 0x206 the same with Control
// held, 0x300 a repeat tick), 0x0400 Shift held, 0x1000 Control held on a
// move or tick.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

constexpr uint16_t kEngineMouseMove = 0x200;
constexpr uint16_t kEngineTimerTick = 0x300;

// Non-zero when the event was taken (a press that answers non-zero began an
// action, and the view captures the mouse); 0 when a press was refused. No
// engine tool handles the mouse yet: every event is taken and shows the
// arrow.
int16_t ViewToolMouseDispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);

// The condition on the window that picks the second status hint of engine
// tools 11 and 24. No tool sets it up yet, so it never holds.
int TestToolHintState(const ImageWindowRecord* window);
