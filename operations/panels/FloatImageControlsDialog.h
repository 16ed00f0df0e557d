// The floating selection's blend controls dialog (dialog 228): opacity,
// blend modes and colour ranges of the floating plane of a window's image.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// Runs the dialog for the window's floating plane; 1 when applied, 0 when
// cancelled or not run. The dialog comes with the effect dialogs; until a
// runner is installed nothing is shown and the answer is 0.
int16_t RunFloatImageControlsDialog(ImageWindowRecord* window);

// Another runner (the dialog's, or a test's); null goes back to none.
using FloatImageControlsDialogRunner = int16_t (*)(ImageWindowRecord* window);
void SetFloatImageControlsDialogRunner(FloatImageControlsDialogRunner runner);
