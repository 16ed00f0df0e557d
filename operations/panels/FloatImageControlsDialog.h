// The floating selection's blend controls dialog (dialog 228): opacity,
// blend mode and the two sets of value ranges of the floating layer of a
// window's image. Every opening starts from the reset controls; changes
// show on the image at once; OK journals the controls (floating category,
// operation 8); Cancel gives back the controls as the dialog opened them.
// The dialog is compact until "More" opens the ranges, and comes back where
// it was last for as long as the program runs.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

constexpr int16_t kFloatImageControlsDialog = 228;

// Runs the dialog for the window's floating layer: 1 OK, 0 Cancel or not
// shown, -1 when no dialog record could be had.
int16_t RunFloatImageControlsDialog(ImageWindowRecord* window);

// Another runner (a test's); null goes back to the dialog.
using FloatImageControlsDialogRunner = int16_t (*)(ImageWindowRecord* window);
void SetFloatImageControlsDialogRunner(FloatImageControlsDialogRunner runner);
