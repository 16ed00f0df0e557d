// The paint engine's entry for the messages of an image window: strokes
// (button, move and tick messages at an image point) and the window notices
// that end its work on a window.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// The notice that a window closes or reverts: the engine lets go of it.
constexpr uint16_t kPaintEngineWindowClosing = 8450;

// Hands the message to the paint engine (through EditToolCalls.h); its
// answer (non-zero when a press began a stroke). No brush paints yet, so
// nothing is taken: 0.
int16_t PaintEngineHandleMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y);
