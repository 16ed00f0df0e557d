// The application's own menu commands of the imaging layer: print set-up,
// About, TWAIN acquisition, units, the resolution modes of opening, the
// floating windows and their switches, updating images from their sources,
// finding images, the print option dialogs, choosing the pattern tile and
// the thumbnail switches. The application's command table chains to this
// one, and this one to the framework's.
#pragma once

#include "platform/win/WinTypes.h"
#include "resources/CommandIds.h"

struct CommandMap;

// The table, chained to `base` (the framework application's); made on the
// first call.
const CommandMap* ApplicationCommandMap(const CommandMap* base);
