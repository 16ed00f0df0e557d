#include "model/ViewToolCalls.h"

#include "imaging/image/ImageWindows.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "platform/win/User.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"

namespace {

// Without engine tools every event is taken and the palette's cursor (none:
// the arrow) shows.
int16_t TakeMouseEvent(ImageWindowRecord*, uint16_t, int16_t, int16_t)
{
    SetCursorShape(kCursorArrow);
    return 1;
}

// No text box is ever opened yet.
void CommitNoTextEdit(ImageWindowRecord*) {}

int NoToolHintState(const ImageWindowRecord*) { return 0; }

// The outline is never drawn yet, so there is nothing to take off.
void EraseNoOutline(ImageWindowRecord*) {}

// The window rectangle covering every display pixel of the image area, one
// pixel larger on each side when the window shows the image reduced.
ShortRect WindowAreaOf(const ImageWindowRecord* window, const ShortRect& area)
{
    const int64_t n = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int64_t d = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    ShortRect r(static_cast<int16_t>(area.left * n / d - window->visible.left),
                static_cast<int16_t>(area.top * n / d - window->visible.top),
                static_cast<int16_t>((area.right * n + d - 1) / d - window->visible.left),
                static_cast<int16_t>((area.bottom * n + d - 1) / d - window->visible.top));
    if (n < d)
        r.Inflate(1, 1);
    return r;
}

// Repaints the area (image pixels; null or empty: the whole image) of the
// active window's image in every window that shows that image.
void RepaintImageArea(const ShortRect* given)
{
    const bool progress = GetToolPaintingFlag() == 0 && (given == nullptr || given->right - given->left > 80);
    if (progress)
        UpdateProgress(1, 0);
    ImageWindowRecord* active = GetActiveImageWindow();
    if (active != nullptr && active->image != nullptr) {
        ShortRect area = given != nullptr ? *given : ShortRect();
        const int count = CountImageWindows();
        for (int i = 0; i < count; ++i) {
            ImageWindowRecord* window = GetImageWindowByIndex(i);
            if (window == nullptr || window->image == nullptr || window->image->serial != active->image->serial)
                continue;
            if (area.IsEmpty())
                area = ShortRect(0, 0, window->image->planes[0].width, window->image->planes[0].height);
            const ShortRect r = WindowAreaOf(window, area);
            if (r.right > r.left && r.bottom > r.top && window->window != nullptr) {
                // The renderer draws at once while a tool paints; that comes
                // with the paint engine. Otherwise the window repaints it.
                const RECT invalid{r.left, r.top, r.right, r.bottom};
                InvalidateRect(window->window, &invalid, window->owner != nullptr ? TRUE : FALSE);
            }
            // The outline's animation is left alone: its users are the
            // active outlines (taken when one becomes active, given back when
            // it ends), and the renderer gives back what it takes.
        }
    }
    if (progress)
        UpdateProgress(0, 0);
}

constexpr ViewToolCalls kDefaults{TakeMouseEvent, CommitNoTextEdit, NoToolHintState, EraseNoOutline,
                                  RepaintImageArea};

const ViewToolCalls* g_calls = &kDefaults;

} // namespace

void SetViewToolCalls(const ViewToolCalls* calls) { g_calls = calls ? calls : &kDefaults; }

const ViewToolCalls& GetViewToolCalls() { return *g_calls; }

const ViewToolCalls& DefaultViewToolCalls() { return kDefaults; }
