/*
 * Turns the calls an editing tool receives into messages for one shared mouse dispatch, with the
 * engine tool code chosen at activation deciding how they are treated. Moves carry their key bits
 * in the message and are remembered, so that a cursor update can replay the last one. Tools with
 * an interaction of their own extend activation, deactivation and loss of the view: the base step
 * runs first, then the crop frame, resize or rotate is begun or ended on the view's window. Resize
 * and rotate also try to begin on a press or move, before that event is dispatched.
 */
#include "tools/ViewDispatchTool.h"

#include "model/ImageViewCoreWindow.h"
#include "model/TextObjectLayer.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ImageMouseModes.h"
#include "tools/ViewMouseDispatch.h"

// toolId_ is inherited, so it is assigned in the body; a member initializer can name only this
// class's own members.
ViewDispatchTool::ViewDispatchTool(int32_t toolId, int16_t toolCode) : ToolCode(toolCode) { toolId_ = toolId; }

int16_t ViewDispatchTool::Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point)
{
    return ViewToolMouseDispatch(GetViewCoreImageWindow(view), message, point.x, point.y);
}

int32_t ViewDispatchTool::UpdateCursor(ImageViewCore* view, uint16_t)
{
    // Until a first move has been stored, the replay goes to point (0, 0) with no key bits.
    return Dispatch(view, static_cast<uint16_t>(kEngineMouseMove | lastKeys_), ShortPoint(lastX_, lastY_));
}

// The button calls pass the button alone: Shift reaches the dispatch with
// the moves only.
int ViewDispatchTool::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    // Control turns the press into the engine's alternate button.
    return Dispatch(view, (keys & kToolKeyControl) != 0 ? kEngineAltButtonDown : kEngineButtonDown, point);
}

void ViewDispatchTool::OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    Dispatch(view, (keys & kToolKeyControl) != 0 ? kEngineAltButtonUp : kEngineButtonUp, point);
}

void ViewDispatchTool::OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t)
{
    Dispatch(view, kEngineDoubleClick, point);
}

void ViewDispatchTool::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    Dispatch(view, static_cast<uint16_t>(kEngineMouseMove | keys), point);
    // Stored by moves alone; presses, releases and double clicks leave the remembered point as it
    // was.
    lastX_ = point.x;
    lastY_ = point.y;
    lastKeys_ = keys;
}

void ViewDispatchTool::Activate(ImageViewCore* view)
{
    EditingTool::Activate(view);
    SetImageMouseMode(0);
    SelectTool(ToolCode);
}

void ViewDispatchTool::Deactivate()
{
    SetImageMouseMode(0);
    SelectTool(0);
}

// ---- The view tools' own endings --------------------------------------------------------------

namespace {

// The window of a view; null without a view or a window.
ImageWindowRecord* WindowOf(ImageViewCore* view) { return view != nullptr ? GetViewCoreImageWindow(view) : nullptr; }

} // namespace

int32_t ZoomTool::SetZoomOut(int32_t flag)
{
    // The code must be set before Activate, which hands ToolCode to SelectTool: flag 0 selects 18,
    // any other value 27.
    ToolCode = 18;
    zoomOut_ = flag;
    if (flag != 0)
        ToolCode = 27;
    Activate(targetView_);
    return 0;
}

void CropTool::Deactivate()
{
    ViewDispatchTool::Deactivate();
    if (ImageWindowRecord* window = WindowOf(targetView_))
        CancelCropFrame(window);
}

void CropTool::OnViewDeactivated(ImageViewCore* view)
{
    // Works on the view passed in, not on targetView_, and leaves the selected engine code alone.
    if (ImageWindowRecord* window = WindowOf(view))
        CancelCropFrame(window);
}

namespace {

// Begins the tool's interaction on the view when none runs while its code
// is the engine's and no other mouse mode is set.
void BeginOnFirstView(ViewDispatchTool* tool, ImageViewCore* view, bool active, int (*stage)(ImageWindowRecord*, int))
{
    // Another mode (straightening, a crop frame) keeps the mouse meanwhile.
    const int16_t mode = GetImageMouseMode();
    // For free resize (code 30), mode 0 or 30 lets the start go on, while 29 returns here.
    if (active || GetEffectiveToolId() != tool->ToolCode || (mode != 0 && mode != tool->ToolCode))
        return;
    if (ImageWindowRecord* window = WindowOf(view)) {
        tool->SetView(view);
        stage(window, 1);
    }
}

} // namespace

int FreeResizeTool::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    // The active flag is read afresh at each event, so a running interaction is not begun twice.
    BeginOnFirstView(this, view, GetImageFrameSnapshot().resizeActive, RunFreeResizeStage);
    return ViewDispatchTool::OnButtonDown(view, point, keys);
}

void FreeResizeTool::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    BeginOnFirstView(this, view, GetImageFrameSnapshot().resizeActive, RunFreeResizeStage);
    ViewDispatchTool::OnMouseMove(view, point, keys);
}

int FreeRotateTool::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    BeginOnFirstView(this, view, GetImageFrameSnapshot().rotateActive, RunFreeRotateStage);
    return ViewDispatchTool::OnButtonDown(view, point, keys);
}

void FreeRotateTool::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys)
{
    BeginOnFirstView(this, view, GetImageFrameSnapshot().rotateActive, RunFreeRotateStage);
    ViewDispatchTool::OnMouseMove(view, point, keys);
}

void FreeResizeTool::Activate(ImageViewCore* view)
{
    // The base call resets the mouse mode to 0, so it has to precede stage 1; afterwards it would
    // clear any mode set there.
    ViewDispatchTool::Activate(view);
    if (ImageWindowRecord* window = WindowOf(view))
        RunFreeResizeStage(window, 1);
}

void FreeResizeTool::Deactivate()
{
    ViewDispatchTool::Deactivate();
    if (ImageWindowRecord* window = WindowOf(targetView_))
        RunFreeResizeStage(window, 0);
}

void FreeResizeTool::OnViewDeactivated(ImageViewCore* view)
{
    if (ImageWindowRecord* window = WindowOf(view))
        RunFreeResizeStage(window, 0);
}

void FreeRotateTool::Activate(ImageViewCore* view)
{
    ViewDispatchTool::Activate(view);
    if (ImageWindowRecord* window = WindowOf(view))
        RunFreeRotateStage(window, 1);
}

void FreeRotateTool::Deactivate()
{
    ViewDispatchTool::Deactivate();
    if (ImageWindowRecord* window = WindowOf(targetView_))
        RunFreeRotateStage(window, 0);
}

void FreeRotateTool::OnViewDeactivated(ImageViewCore* view)
{
    if (ImageWindowRecord* window = WindowOf(view))
        RunFreeRotateStage(window, 0);
}

void TextObjectTool::OnViewDeactivated(ImageViewCore* view)
{
    if (ImageWindowRecord* window = WindowOf(view))
        CommitTextEdit(window);
}
