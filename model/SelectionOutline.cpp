/*
 * Manages the moveable memory block that holds an image's outline and answers whether a selection
 * is active and where it lies. The head of the block is reached through a lock held only for one
 * callback, while drawing, erasing and zoom changes are passed on to the display and view call
 * tables. The count of animation users is kept here as well, apart from any image.
 */
#include "model/SelectionOutline.h"

#include "imaging/image/ImageDescriptor.h"
#include "model/DisplayToolCalls.h"
#include "model/ViewToolCalls.h"
#include "platform/win/Memory.h"

namespace {

int32_t g_antsUsers = 0;

// The lifted-layer bit of the image's layer flags.
constexpr uint16_t kLayerLifted = 0x100;

// Runs `use` on the head of the image's outline block; `otherwise` without
// a block or when it cannot be locked.
template <class Use>
int WithOutlineHead(const ImageDescriptorRecord* image, int otherwise, Use use)
{
    if (image == nullptr || image->outline == nullptr)
        return otherwise;
    auto* head = static_cast<SelectionOutlineHead*>(GlobalLock(image->outline));
    if (head == nullptr)
        return otherwise;
    // `use` must not keep the reference: the block is moveable and is unlocked as soon as the
    // callback returns.
    const int result = use(*head);
    GlobalUnlock(image->outline);
    return result;
}

} // namespace

bool AllocateSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return false;
    if (image->outline != nullptr)
        return true;
    // Zero-filled memory makes the built and failed words start at 0, so only `visible` has to be
    // set.
    image->outline = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kSelectionOutlineBytes);
    if (image->outline == nullptr)
        return false;
    WithOutlineHead(image, 0, [](SelectionOutlineHead& head) { return head.visible = 1; });
    return true;
}

void FreeSelectionOutline(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->outline == nullptr)
        return;
    GlobalFree(image->outline);
    image->outline = nullptr;
}

int ResetSelectionOutline(ImageDescriptorRecord*) { return 1; }

bool HasSelectionOutline(const ImageDescriptorRecord* image)
{
    // Owning a block is not enough; with outlineShown at 0 the image counts as having no
    // selection.
    return image != nullptr && image->outlineShown != 0 && image->outline != nullptr;
}

bool GetSelectionBounds(const ImageDescriptorRecord* image, ShortRect* bounds)
{
    if (!HasSelectionOutline(image) || bounds == nullptr)
        return false;
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    const ImagePlaneDescriptor& plane = image->planes[index];
    *bounds = plane.selection;
    bounds->Offset(plane.origin.x, plane.origin.y);
    return true;
}

int HasUnliftedSelection(const ImageDescriptorRecord* image)
{
    if (!HasSelectionOutline(image))
        return 0;
    // Both conditions are needed: with the bit set but another plane current, the answer is still
    // 1.
    const bool lifted = image->currentPlane == 2 && (image->layerFlags & kLayerLifted) != 0;
    return lifted ? 0 : 1;
}

int IsSelectionOutlineBuilt(const ImageDescriptorRecord* image)
{
    return WithOutlineHead(image, 0, [](SelectionOutlineHead& head) { return head.built; });
}

int ShowSelectionOutline(ImageDescriptorRecord* image, int visible)
{
    return WithOutlineHead(image, 0, [visible](SelectionOutlineHead& head) {
        // Handed back so that a caller can hide the outline, repaint, and then pass this value in
        // again to restore it.
        const int before = head.visible;
        head.visible = visible;
        return before;
    });
}

void EraseSelectionOutline(ImageWindowRecord* window) { GetViewToolCalls().eraseSelectionOutline(window); }

void DrawSelectionOutline(ImageWindowRecord* window) { GetDisplayToolCalls().drawSelectionOutline(window); }

void SyncSelectionOutlineZoom(ImageDescriptorRecord* image) { GetDisplayToolCalls().syncSelectionOutlineZoom(image); }

// Only the count moves here, so each start needs its own stop to bring it back to 0.
void StartMarchingAntsTimer() { ++g_antsUsers; }

void StopMarchingAntsTimer() { --g_antsUsers; }

int32_t GetMarchingAntsUsers() { return g_antsUsers; }

void ResetMarchingAntsUsers() { g_antsUsers = 0; }
