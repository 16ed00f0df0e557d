// Dragging between the program's own windows without OLE: the application
// keeps the record of the drag under way (model/InternalDragHolder.h) and
// carries out the acceptance tests and the drops that the source view asks
// for while it holds the mouse (CImagingAppBase's drag operations).
#pragma once

#include <cstdint>

#include "model/InternalDragHolder.h"
#include "platform/win/WinTypes.h"

// Status-bar texts of the acceptance tests.
constexpr UINT kDragRefusedStatus = 9202;
constexpr UINT kDropOnPageStatus = 9204;
constexpr UINT kDropOnSheetStatus = 9205;

// Photo pages take a dragged picture at this resolution.
constexpr int16_t kDroppedPictureResolution = 72;
