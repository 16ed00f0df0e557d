// The size of a bitmap of the resource library, for layouts that follow a
// picture (the side panel's least height, the document frames' strip).
#pragma once

#include "platform/win/WinTypes.h"

// False when the library has no readable bitmap of that id.
bool ResourceBitmapSize(UINT id, SIZE* size);
