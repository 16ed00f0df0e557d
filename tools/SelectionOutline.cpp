#include "tools/SelectionOutline.h"

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"

bool AllocateSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return false;
    if (image->outline != nullptr)
        return true;
    image->outline = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kSelectionOutlineBytes);
    return image->outline != nullptr;
}

void FreeSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->outline == nullptr)
        return;
    GlobalFree(image->outline);
    image->outline = nullptr;
}
