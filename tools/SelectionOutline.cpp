/*
 * Allocates and frees an image's outline block, gives the selection's bounds in image coordinates,
 * and passes drawing and zoom syncing on to the display call table in force. The block's handle
 * lives in the image record, where null means there is none. The users of the ants timer are one
 * plain count for the whole program.
 */
#include "tools/SelectionOutline.h"

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "tools/DisplayToolCalls.h"

namespace {

int32_t g_antsUsers = 0;

} // namespace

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
    // Cleared so that a second free does nothing and a later allocation gets a new block.
    image->outline = nullptr;
}

int ResetSelectionOutline(ImageDescriptorRecord*) { return 1; }

bool HasSelectionOutline(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->outlineShown != 0 && image->outline != nullptr;
}

bool GetSelectionBounds(const ImageDescriptorRecord* image, ShortRect* bounds)
{
    if (!HasSelectionOutline(image) || bounds == nullptr)
        return false;
    // Plane numbers 1 to 3 become indexes 0 to 2; any other number falls back to the first plane.
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    const ImagePlaneDescriptor& plane = image->planes[index];
    *bounds = plane.selection;
    bounds->Offset(plane.origin.x, plane.origin.y);
    return true;
}

void DrawSelectionOutline(ImageWindowRecord* window) { GetDisplayToolCalls().drawSelectionOutline(window); }

void SyncSelectionOutlineZoom(ImageDescriptorRecord* image) { GetDisplayToolCalls().syncSelectionOutlineZoom(image); }

void StartMarchingAntsTimer() { ++g_antsUsers; }

void StopMarchingAntsTimer() { --g_antsUsers; }

int32_t GetMarchingAntsUsers() { return g_antsUsers; }

void ResetMarchingAntsUsers() { g_antsUsers = 0; }
