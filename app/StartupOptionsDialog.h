// The start-up options (dialog 369 of the resource library): what the
// program does when its splash goes: open a folder as a contact sheet, run
// the template chooser, open a document of the spare template, show the
// Open dialog; the fifth option has no action. Each option is a check box.
#pragma once

#include <cstdint>

constexpr int16_t kStartupOptionsTemplate = 369;
constexpr int kStartupOptionCount = 5;
// The check box of option 1; options 2 to 5 follow.
constexpr int16_t kFirstStartupOptionBox = 563;

// Shows the options; OK stores the boxes into `options`, Cancel keeps them.
// The dialog's result: 1 for OK, 2 for Cancel (0 when it could not be made).
int RunStartupOptionsDialog(int16_t (&options)[kStartupOptionCount]);
