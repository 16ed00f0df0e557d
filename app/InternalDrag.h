// The application's description of a drag between its own windows: a copy
// of the source's drag record and a flag set while the drag goes on. The
// application object keeps one; a drop target of the program recognises a
// drag that started inside it by the flag and writes where the drop went
// into the record, which the source reads back when the drag ends.
#pragma once

#include <cstdint>

#include "app/DragRecord.h"

class InternalDrag {
public:
    virtual ~InternalDrag() = default;

    // Copies the record and sets the flag; 1.
    int BeginInternalDrag(const DragRecord& record);
    void EndInternalDrag() { inDrag_ = 0; }
    int32_t IsInternalDragActive() const { return inDrag_; }
    // The stored record (the next drag overwrites it).
    DragRecord* GetInternalDragInfo() { return &record_; }

private:
    DragRecord record_;
    int32_t inDrag_ = 0;
};

// The internal drag of the running application; null when the application
// object keeps none.
InternalDrag* GetApplicationInternalDrag();
