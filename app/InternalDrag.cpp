#include "app/InternalDrag.h"

#include "platform/framework/WinApp.h"

int InternalDrag::BeginInternalDrag(const DragRecord& record)
{
    record_ = record;
    inDrag_ = 1;
    return 1;
}

InternalDrag* GetApplicationInternalDrag() { return dynamic_cast<InternalDrag*>(AfxGetApp()); }
