#include "catalog/ThumbnailGrid.h"

void ThumbnailGrid::RedrawLabels(int32_t sizeSwitch, COLORREF colour)
{
    sizeSwitch_ = sizeSwitch;
    colour_ = colour;
}

int ThumbnailGrid::TakeInternalDrop(DragRecord*) { return 0; }
