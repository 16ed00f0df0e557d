// The frame a server document is edited in while it is active in place in
// a container, and the resize bar around it. There are no containers here:
// the container's frame window is any frame of the program, handed to
// BuildControlBars, into which the in-place frame builds its bars.
#pragma once

#include "platform/framework/Frame.h"

// The id of the resize bar an in-place frame makes.
constexpr UINT AFX_IDW_RESIZE_BAR = 0xE803; // 59395

class COleIPFrameWnd : public CFrameWnd {
    VL_RUNTIME_CLASS(COleIPFrameWnd, CFrameWnd)
public:
    COleIPFrameWnd() = default;

    // Creates the bars that the document shows in the container's frame
    // window (and in its document window, when it has one); TRUE when they
    // could be made. Nothing here.
    virtual BOOL OnCreateControlBars(CFrameWnd* frameWnd, CFrameWnd* docWnd);
    // What activation in place does with the bars: the in-place frame builds
    // them into the given container frame. The answer of OnCreateControlBars.
    BOOL BuildControlBars(CFrameWnd* frameWnd, CFrameWnd* docWnd = nullptr);
};

// The hatched band around an object active in place, by which the user
// would resize it. Here it marks the in-place frame's edge.
class COleResizeBar : public CWnd {
    VL_RUNTIME_CLASS(COleResizeBar, CWnd)
public:
    COleResizeBar() = default;

    // A child of `parent` covering its client area.
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_RESIZE_BAR);

protected:
    void OnPaint() override;
};
