/*
 * Sends image commands to whichever of two replaceable runners applies, and holds a window pointer
 * that dispatch itself neither reads nor updates.
 */
#include "model/ImageCommands.h"

namespace {

ImageWindowRecord* g_commandWindow = nullptr;
ImageCommandRunner g_builtIn = nullptr;
ImageCommandRunner g_runner = nullptr;

} // namespace

int16_t ExecuteImageCommand(ImageWindowRecord* window, int16_t code)
{
    // An override wins whichever runner was installed first; clearing it uncovers the built-in
    // one.
    const ImageCommandRunner runner = g_runner != nullptr ? g_runner : g_builtIn;
    return runner != nullptr ? runner(window, code) : 0;
}

ImageWindowRecord* GetCommandWindow() { return g_commandWindow; }

void SetCommandWindow(ImageWindowRecord* window) { g_commandWindow = window; }

void SetBuiltInImageCommandRunner(ImageCommandRunner runner) { g_builtIn = runner; }

void SetImageCommandRunner(ImageCommandRunner runner) { g_runner = runner; }
