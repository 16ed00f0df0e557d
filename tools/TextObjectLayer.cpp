#include "tools/TextObjectLayer.h"

#include "tools/DisplayToolCalls.h"

void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third)
{
    GetDisplayToolCalls().drawTextObjects(window, area, first, second, third);
}

int IsTextEditOpen(const ImageWindowRecord* window) { return GetDisplayToolCalls().isTextEditOpen(window); }
