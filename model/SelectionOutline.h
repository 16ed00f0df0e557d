// The selection outline of an image (the marching ants): the block in which
// the outline is built for drawing, the test whether an image has an active
// outline and its bounds, the drawing of one animation step, and the users
// of the animation timer.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// The size of an outline block.
constexpr unsigned kSelectionOutlineBytes = 64 * 1024;

// The head of an outline block: what the block's outline is and whether it
// may be drawn. The cells of the outline follow it.
struct SelectionOutlineHead {
    int32_t rectangular; // the whole selection rectangle is selected
    int32_t edgeSnapped; // a reduced view moved the right or bottom edge onto the image's
    int32_t built;       // the cells are valid for the zoom they were built at
    int32_t visible;     // the outline may be drawn
    int32_t buildFailed; // the last build ran out of room
};

// Gives the image an outline block when it has none, visible and not
// built; false when the image is null or the memory cannot be had.
bool AllocateSelectionOutline(ImageDescriptorRecord* image);
// Frees the image's outline block, if any.
void FreeSelectionOutline(ImageDescriptorRecord* image);
// Marks the image's outline for rebuilding from the selection mask, after a
// writer of the mask. The outline drawing comes with the selection tools;
// until then there is nothing to rebuild and the answer is 1.
int ResetSelectionOutline(ImageDescriptorRecord* image);


// True when the image exists, its selection is active and it owns an outline
// block: the test of whether an image has a selection.
bool HasSelectionOutline(const ImageDescriptorRecord* image);
// True with the current plane's selection rectangle moved by the plane's
// position in the image when the image has an active outline; otherwise
// false and `bounds` untouched.
bool GetSelectionBounds(const ImageDescriptorRecord* image, ShortRect* bounds);

// 1 when the image's selection is active and its pixels are still in the
// image (not lifted into a floating plane).
int HasUnliftedSelection(const ImageDescriptorRecord* image);
// The built word of the image's outline block; 0 without a block.
int IsSelectionOutlineBuilt(const ImageDescriptorRecord* image);
// Sets whether the outline may be drawn and answers the value before; 0
// without a block. Callers hide it around repaints that must not show it.
int ShowSelectionOutline(ImageDescriptorRecord* image, int visible);
// Repaints the image under the window's outline with the ants hidden.
void EraseSelectionOutline(ImageWindowRecord* window);

// Draws the window's selection outline one animation step further. The
// outline is not built yet, so nothing is drawn.
void DrawSelectionOutline(ImageWindowRecord* window);
// Rebuilds the outline for the active window's new zoom; nothing to rebuild
// while no outline is built.
void SyncSelectionOutlineZoom(ImageDescriptorRecord* image);

// The outline animation's timer serves every user at once: each activation
// of an outline counts one user, each deactivation releases one, and a
// redraw releases one before it draws and takes it back afterwards. Each
// call counts as it comes; the animation runs while the count is above 0.
void StartMarchingAntsTimer();
void StopMarchingAntsTimer();
int32_t GetMarchingAntsUsers();
// Back to no users (a new engine start, or a test).
void ResetMarchingAntsUsers();
