// The image document's in-place frame: the frame an embedded image is
// edited in inside a container. It keeps a resize bar and is a drop target;
// its tool bar (the edit-dialog commands and About) is built into the
// container's frame window, and the bar's commands come back to this frame.
// The application's idle processing passes over such frames, as they idle
// through their container.
#pragma once

#include "platform/framework/Ole.h"
#include "platform/framework/OleInPlace.h"
#include "platform/framework/ToolBar.h"

// The tool bar's bitmap in the resource library and its commands: the edit
// dialog in modes 1, 2 and 0, a separator, and About.
constexpr UINT kInPlaceToolBarBitmap = 4;
constexpr UINT kInPlaceToolBarButtons[] = {32878, 32879, 32877, ID_SEPARATOR, 57664};
// WS_CHILD | WS_VISIBLE with the bar docked at the top, bottom edge drawn.
constexpr DWORD kInPlaceToolBarStyle = 0x50002800;

class OvImageInPlaceFrame : public COleIPFrameWnd {
    VL_RUNTIME_CLASS(OvImageInPlaceFrame, COleIPFrameWnd)
public:
    OvImageInPlaceFrame() = default;

    // The tool bar in the container's frame, then the two further bars; 1
    // only when all three are made.
    BOOL OnCreateControlBars(CFrameWnd* frameWnd, CFrameWnd* docWnd) override;
    // The tool bar in `frameWnd` with this frame as its owner; 0 when it
    // cannot be made.
    virtual BOOL CreateInPlaceToolBar(CFrameWnd* frameWnd);
    // Further bars a product may add; none here (they succeed).
    virtual BOOL CreateSecondInPlaceBar(CFrameWnd* frameWnd);
    virtual BOOL CreateThirdInPlaceBar(CFrameWnd* frameWnd);

    CToolBar& ToolBar() { return toolBar_; }
    COleResizeBar& ResizeBar() { return resizeBar_; }
    COleDropTarget& DropTarget() { return dropTarget_; }

protected:
    // The framework's creation, the resize bar (id 59395) and the drop
    // target; -1 when any of them fails.
    int OnCreate(CREATESTRUCT* cs) override;

private:
    CToolBar toolBar_;
    COleResizeBar resizeBar_;
    COleDropTarget dropTarget_;
};
