// Dragging between the program's own windows without OLE: the application
// keeps a copy of the record of the drag under way, so that the drop
// targets of the program can tell a drag that started inside it, and
// carries out the acceptance tests and the drops that the source view asks
// for while it holds the mouse (CImagingAppBase's drag operations).
#pragma once

#include <cstdint>

#include "app/DragRecord.h"
#include "platform/win/WinTypes.h"

// Status-bar texts of the acceptance tests.
constexpr UINT kDragRefusedStatus = 9202;
constexpr UINT kDropOnPageStatus = 9204;
constexpr UINT kDropOnSheetStatus = 9205;

// Photo pages take a dragged picture at this resolution.
constexpr int16_t kDroppedPictureResolution = 72;

// The drag under way: a copy of the source's record and whether a drag runs.
// The next drag overwrites the record.
class InternalDrag {
public:
    int Begin(const DragRecord& record)
    {
        record_ = record;
        active_ = 1;
        return 1;
    }
    void End() { active_ = 0; }
    int32_t IsActive() const { return active_; }
    DragRecord* Info() { return &record_; }

private:
    DragRecord record_;
    int32_t active_ = 0;
};

// The running application's drag: the one the application object keeps,
// or the application object itself when it is a holder (a small program's
// or a test's); null when there is none.
InternalDrag* GetApplicationInternalDrag();
