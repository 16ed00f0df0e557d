/*
 * Turns the mouse messages of an image window into a drag of plane 2, with the state between
 * messages held in the single g_drag. Press copies the image record and makes planes[1] describe
 * what is dragged, Move shifts that plane's origin and draws the outline there, and Release reads
 * the origin, writes the copy back and then passes command and origin to the installed runner. The
 * restore has to come before the runner, which would otherwise work on a record changed for the
 * drag.
 */
#include "tools/FloatDrag.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/image/ImageWindows.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"
#include "tools/SelectionOutlineDisplay.h"
#include "tools/SelectionToolMouse.h"

namespace {

constexpr int kPendingMove = 1;
constexpr int kPendingCut = 2;
constexpr int kPendingCopy = 4;
constexpr int kPendingMerge = 8;
constexpr int kClickSlop = 3;

struct Drag {
    bool active = false;
    ImageDescriptorRecord* image = nullptr;
    ImageDescriptorRecord saved; // the whole record as it was at the press
    int pending = kPendingMove;
    ShortPoint grab;             // pointer minus layer origin, image pixels
    ShortPoint press;            // window
    ShortPoint last{-1, -1};     // where the outline was last drawn
    bool drawn = false;
};

Drag g_drag;
FloatImageCommandRunner g_runner = nullptr;

// Scroll offset and zoom are undone with floor division, so points left of or above the image stay
// negative: at zoom 2:1 without scroll, window x -1 gives -1, where plain division would give 0
// and hit the first pixel. Zoom terms of zero or less count as 1.
ShortPoint ImagePointer(const ImageWindowRecord* window, int16_t x, int16_t y)
{
    const long n = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const long d = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    const long px = (static_cast<long>(x) + window->visible.left) * d;
    const long py = (static_cast<long>(y) + window->visible.top) * d;
    auto floorDiv = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return ShortPoint(static_cast<int16_t>(std::clamp<long>(floorDiv(px, n), -32768, 32767)),
                      static_cast<int16_t>(std::clamp<long>(floorDiv(py, n), -32768, 32767)));
}

int16_t Press(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    // A second press, such as the other button, is taken but changes nothing, so the saved record
    // stays that of the first press.
    if (g_drag.active)
        return 1;
    ImageDescriptorRecord* image = window->image;
    const ShortPoint p = ImagePointer(window, x, y);
    if (IsPointSelected(image, p) == 0)
        return 0;
    // The outline that follows the pointer is the selection's as it is now,
    // built before the planes change.
    PrepareSelectionOutline(window);
    g_drag = Drag{};
    g_drag.active = true;
    g_drag.image = image;
    g_drag.saved = *image;
    SetFloatDragActive(1);
    SetCursorShape(kCursorMove);
    const bool right = message == 516;
    if (image->currentPlane != 2) {
        // The selection drags as a layer of its own, so that the outline
        // drawn is the selection's at the layer's place.
        const ImagePlaneDescriptor& base = image->planes[0];
        ImagePlaneDescriptor& layer = image->planes[1];
        layer.Assign(base);
        // On a base at origin (0, 0), a selection from (40, 30) to (140, 90) becomes a 100 x 60
        // layer at (40, 30) whose own selection starts at (0, 0).
        const ShortRect sel = base.selection;
        layer.origin = ShortPoint(static_cast<int16_t>(base.origin.x + sel.left),
                                  static_cast<int16_t>(base.origin.y + sel.top));
        layer.width = static_cast<int16_t>(sel.right - sel.left);
        layer.height = static_cast<int16_t>(sel.bottom - sel.top);
        layer.selection = ShortRect(0, 0, layer.width, layer.height);
        image->currentPlane = 2;
        g_drag.pending = right ? kPendingCopy : kPendingCut;
    } else {
        g_drag.pending = right ? kPendingMerge : kPendingMove;
    }
    const ImagePlaneDescriptor& layer = image->planes[1];
    // With the pointer at (50, 50) and the layer at (40, 30) this is (10, 20); Move subtracts it
    // so that the layer does not jump to the pointer.
    g_drag.grab = ShortPoint(static_cast<int16_t>(p.x - layer.origin.x), static_cast<int16_t>(p.y - layer.origin.y));
    g_drag.press = ShortPoint(x, y);
    // Move clamps its point to 0 or more, so this value cannot match and the first move draws.
    g_drag.last = ShortPoint(-1, -1);
    return 1;
}

int16_t Move(ImageWindowRecord* window, int16_t x, int16_t y)
{
    if (!g_drag.active)
        return 0;
    SetCursorShape(kCursorMove);
    ImageDescriptorRecord* image = g_drag.image;
    const ImagePlaneDescriptor& base = image->planes[0];
    ShortPoint p = ImagePointer(window, x, y);
    p.x = std::clamp<int16_t>(p.x, 0, base.width);
    p.y = std::clamp<int16_t>(p.y, 0, base.height);
    if (p.x == g_drag.last.x && p.y == g_drag.last.y)
        return 1;
    // Painting the inverted outline a second time removes it, so this must come before the scroll
    // and the new origin.
    if (g_drag.drawn)
        PaintSelectionOutline(window, kOutlinePaintInverted);
    g_drag.drawn = false;
    const ShortPoint pointer(x, y);
    if (SelectionDragNeedsAutoScroll(window, pointer))
        SelectionDragAutoScroll(window, pointer);
    ImagePlaneDescriptor& layer = image->planes[1];
    const int keep = kDragKeepOnImage;
    int ox = p.x - g_drag.grab.x;
    int oy = p.y - g_drag.grab.y;
    // A layer 100 wide over a base 640 wide may have its left edge from -84 to 624.
    ox = std::min(std::max(ox, keep - layer.width), base.width - keep);
    oy = std::min(std::max(oy, keep - layer.height), base.height - keep);
    layer.origin = ShortPoint(static_cast<int16_t>(ox), static_cast<int16_t>(oy));
    PaintSelectionOutline(window, kOutlinePaintInverted);
    g_drag.drawn = true;
    g_drag.last = p;
    return 1;
}

int16_t Release(ImageWindowRecord* window, int16_t x, int16_t y)
{
    if (!g_drag.active)
        return 0;
    ImageDescriptorRecord* image = g_drag.image;
    if (g_drag.drawn)
        PaintSelectionOutline(window, kOutlinePaintInverted);
    g_drag.drawn = false;
    // The flag has to be down before the runner is called: BeginFloatLayerCompositing opens
    // nothing during a drag, so a merge would write the base rows back unchanged.
    SetFloatDragActive(0);
    // Read now, because the restore that follows overwrites planes[1].
    const ShortPoint target = image->planes[1].origin;
    *image = g_drag.saved;
    g_drag.active = false;
    const int pending = g_drag.pending;
    g_drag.pending = kPendingMove;
    // Only the end points are compared, in window pixels: a release at (2, 2) from the press is a
    // click, one at (3, 0) is a drag.
    if (std::abs(x - g_drag.press.x) < kClickSlop && std::abs(y - g_drag.press.y) < kClickSlop)
        return 0;
    const int16_t command = pending == kPendingMerge ? kDragCommandMerge
                            : pending == kPendingCut ? kDragCommandCut
                            : pending == kPendingCopy ? kDragCommandCopy
                                                      : kDragCommandMove;
    if (pending != kPendingCopy)
        SetProgressTextById(kDragProgressString);
    if (g_runner == nullptr)
        return 0;
    return g_runner(image, static_cast<uint16_t>(window->viewMask & 0xFF), command, target) == 0 ? 1 : 0;
}

} // namespace

int16_t TrackSelectionTool(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    switch (message) {
    case 513:
    case 516: return Press(window, message, x, y);
    case 512: return Move(window, x, y);
    case 514:
    case 517: return Release(window, x, y);
    default: return 0;
    }
}

void SetFloatImageCommandRunner(FloatImageCommandRunner runner) { g_runner = runner; }

// The record is written back before g_drag is reset, since the reset also clears the saved copy.
// No command is run.
void CancelSelectionDrag()
{
    if (!g_drag.active)
        return;
    *g_drag.image = g_drag.saved;
    g_drag = Drag{};
    SetFloatDragActive(0);
}
