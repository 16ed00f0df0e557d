// The product's image frame: its strip is the tiled strip bitmap with a
// tool tip and its own cursor, it stays inside the main window's client
// area, and maximised it draws etched lines.
#pragma once

#include "imagedoc/OvImageFrameWnd.h"

class OvVellunaImageFrameWnd : public OvImageFrameWnd {
    VL_RUNTIME_CLASS(OvVellunaImageFrameWnd, OvImageFrameWnd)
public:
    OvVellunaImageFrameWnd() = default;

    // The strip's height as last painted; -1 before the first paint.
    int32_t PaintedStripHeight() const { return paintedStripHeight_; }

    // Over the strip: tool 21047 covering the client width down to the
    // strip's height, its text asked by callback; elsewhere none (-1).
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnMove(int x, int y) override;
    void OnWindowPosChanging(WINDOWPOS* pos) override;
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // How far the frame's right edge (screen coordinates) passes the right
    // edge of its parent's client area; 0 when it does not.
    LONG Overshoot(LONG right) const;

    int32_t paintedStripHeight_ = -1;
};
