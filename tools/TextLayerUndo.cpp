#include "tools/TextLayerUndo.h"

void TextLayerChangedArea(const BYTE*, const BYTE*, ShortRect* area)
{
    if (area != nullptr)
        *area = ShortRect();
}
