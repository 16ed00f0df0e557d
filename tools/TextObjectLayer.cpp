#include "tools/TextObjectLayer.h"

#include "tools/DisplayToolCalls.h"
#include "tools/ViewToolCalls.h"

void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third)
{
    GetDisplayToolCalls().drawTextObjects(window, area, first, second, third);
}

int IsTextEditOpen(const ImageWindowRecord* window) { return GetDisplayToolCalls().isTextEditOpen(window); }

void CommitTextEdit(ImageWindowRecord* window) { GetViewToolCalls().commitTextEdit(window); }
