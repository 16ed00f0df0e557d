/*
 * Keeps a plain pointer to the drag holder without owning it, so clear it before the holder dies.
 */
#include "model/InternalDragHolder.h"

#include "platform/framework/WinApp.h"

namespace {
InternalDrag* g_holder = nullptr;
} // namespace

InternalDrag* GetApplicationInternalDrag()
{
    if (g_holder != nullptr)
        return g_holder;
    return dynamic_cast<InternalDrag*>(AfxGetApp());
}

void SetApplicationInternalDrag(InternalDrag* holder) { g_holder = holder; }
