// Cursor shapes known to the layer, for the presenters.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

// The system shape of a cursor (IDC_ARROW's 32512, ...), or 0 for a cursor
// loaded from a module's resources.
uintptr_t CursorShapeId(HCURSOR cursor);
// Number of ShowCursor(TRUE) minus ShowCursor(FALSE); the cursor shows at 0 and above.
int CursorShowCount();

} // namespace vl::platform
