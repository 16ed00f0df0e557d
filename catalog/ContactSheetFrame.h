// The imaging layer's frame of contact sheets: it forwards the idle call to
// its view's core and keeps its size to whole cells of the grid, so the
// window never shows part of a column or row.
#pragma once

#include "imagedoc/OvToolbarFrameWnd.h"

class ContactSheetViewCore;

// The least view size of a frame that has no view yet.
constexpr int kContactSheetLeastSide = 138;

class OvContactSheetFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvContactSheetFrameWnd, OvToolbarFrameWnd)
public:
    OvContactSheetFrameWnd();

    // One idle step of the view's core: its status text and one cell.
    void FrameIdle(LONG count) override;
    // The grid laid out in the rectangle less the scroll bar; the rectangle
    // becomes the used size plus the bar.
    void AdjustViewRect(RECT* rect) override;
    // Room for one cell with its gaps.
    void GetContentBounds(RECT* out) override;

    // The core of the frame's contact-sheet view, or null.
    ContactSheetViewCore* GetViewCore() const;

protected:
    // Snaps the window to whole cells.
    void OnSize(UINT type, int cx, int cy) override;

private:
    bool sizing_ = false;
};

// Gives the core one idle step and keeps the idle calls coming while cells
// wait to be drawn.
void IdleContactSheetCore(ContactSheetViewCore* core);
