// Dragging between the program's own windows without OLE: the application
// keeps a copy of the record of the drag under way, so that the drop
// targets of the program can tell a drag that started inside it.
#pragma once

#include <cstdint>

#include "model/DragRecord.h"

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

// The running application's drag: the holder the application object set,
// else the application object itself when it is a holder (a small program's
// or a test's); null when there is none.
InternalDrag* GetApplicationInternalDrag();
// The application object's own holder; null takes it away.
void SetApplicationInternalDrag(InternalDrag* holder);
