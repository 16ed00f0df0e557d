// The engine commands of an image window (undo and redo, the clipboard,
// selections and the floating plane, layer operations) and the window
// notices, run by their engine codes.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

constexpr int16_t kCommandUndo = 5040;
constexpr int16_t kCommandSelectNone = 5057;
constexpr int16_t kNoticeWindowActivated = 8448;

// Runs the engine command on the window; 0, or a negative status. The
// commands are not part of the program yet: until they are, nothing runs
// and the answer is -6015.
int16_t ExecuteImageCommand(ImageWindowRecord* window, int16_t code);

// Another command runner (a test's); null goes back to the built-in one.
using ImageCommandRunner = int16_t (*)(ImageWindowRecord* window, int16_t code);
void SetImageCommandRunner(ImageCommandRunner runner);
