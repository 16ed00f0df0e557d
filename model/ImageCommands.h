// The engine commands of an image window, run by their engine codes from
// any layer: undo and redo, the clipboard, selections and the floating
// plane, layer operations, and the window notices the views send. The image
// documents install the runner that carries them out
// (imagedoc/ImageCommandExecutor.h); until they do, every command answers 0
// and runs nothing.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

constexpr int16_t kCommandUndo = 5040;
constexpr int16_t kCommandRedo = 5041;
constexpr int16_t kCommandClear = 5045;
constexpr int16_t kCommandCrop = 5051;
constexpr int16_t kCommandSelectNone = 5057;
constexpr int16_t kCommandSettleFloatingPlane = 5060;
constexpr int16_t kCommandRepaintSelectionBounds = 5079;
constexpr int16_t kNoticeWindowActivated = 8448;
constexpr int16_t kNoticeWindowDeactivated = 8449;
constexpr int16_t kNoticeWindowClosed = 8450;

// Runs the engine command on the window through the runner and answers its
// status (see RunImageCommand for what the built-in runner does).
int16_t ExecuteImageCommand(ImageWindowRecord* window, int16_t code);
// The window the commands last ran on; the runner keeps it.
ImageWindowRecord* GetCommandWindow();
void SetCommandWindow(ImageWindowRecord* window);

using ImageCommandRunner = int16_t (*)(ImageWindowRecord* window, int16_t code);
// The image documents' runner, which ExecuteImageCommand uses unless another
// is set.
void SetBuiltInImageCommandRunner(ImageCommandRunner runner);
// Another command runner (a test's); null goes back to the built-in one.
void SetImageCommandRunner(ImageCommandRunner runner);
