// The program's resource library as the build leaves it beside the program
// ($VL_BIN_DIR/KESTROVA.DLL), for tests that show the program's own dialogs,
// strings and bitmaps.
#pragma once

#include "platform/win/Resources.h"

namespace vl::test {

// The loaded library, or null when VL_BIN_DIR is unset or the library is
// missing. The caller frees it with FreeLibrary.
HMODULE LoadProgramResources();

} // namespace vl::test
