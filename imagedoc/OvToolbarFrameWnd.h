// The base of the document frames (images, movies, contact sheets,
// catalogs, slide shows, photo pages): the view sits centred in the client
// area with a light border, below an optional grey strip whose caption
// invites a drag. Dragging from the strip drops the frame's picture onto a
// photo page or a contact sheet through the application's internal drag and
// drop. The least window size follows from the view's content bounds. The
// derived frames give the content size, the first window rectangle and the
// drag record through the virtual operations below.
//
//   the client area                  view rectangle (AdjustViewRect) centred in
//   +---------------------------+    the layout rectangle less the border,
//   |  Drag this bar onto ...   |    then grown by the border again
//   +---------------------------+
//   |   +-------------------+   |
//   |   |       view        |   |
//   |   +-------------------+   |
//   +---------------------------+
#pragma once

#include <cstdint>

#include "model/DragRecord.h"
#include "platform/framework/Mdi.h"

// The strip's caption (also its status text) and the bitmap whose height
// is the strip's height.
constexpr UINT kStripCaptionString = 9201;
constexpr UINT kStripBitmap = 691;
// Strip mode 1: a press in the strip calls StripClicked instead of dragging.
constexpr int32_t kStripClickMode = 1;

class OvToolbarFrameWnd : public CMDIChildWnd {
    VL_RUNTIME_CLASS(OvToolbarFrameWnd, CMDIChildWnd)
public:
    OvToolbarFrameWnd();

    // ---- What the derived frames give ----------------------------------------
    // The area the strip and the view share; the client area here.
    virtual void GetLayoutRect(RECT* out);
    // The application's idle processing, for the active document frame and
    // every frame of a document.
    virtual void FrameIdle(LONG count);
    // The view's rectangle before centring; unchanged here (the view takes
    // the whole layout rectangle).
    virtual void AdjustViewRect(RECT* rect);
    // The view's content, which sets the least window size: 0, 0, 128, 128.
    virtual void GetContentBounds(RECT* out);
    // The window's first rectangle (parent client coordinates) in and out;
    // non-zero when the frame has one. None here.
    virtual int GetInitialWindowRect(RECT* rect);
    // The window rectangle (screen coordinates) after a size change.
    virtual void WindowRectChanged(const RECT& windowRect);
    // Notes that the frame has been laid out in the normal state.
    virtual void MarkLaidOut();
    // Hands the dragged picture to the application when the record is filled.
    virtual void PerformStripDrop();
    // Fills the drag record; 0 when there is nothing to drop.
    virtual int FillStripDragRecord(DragRecord* record);
    // A press in the strip in strip mode 1.
    virtual void StripClicked();

    // Places the strip and the view.
    void RecalcLayout(BOOL notify = TRUE) override;
    // Shown plainly, the frame lays itself out again.
    void ActivateFrame(int cmdShow = -1) override;

    bool HasStrip() const { return stripPresent_ != 0; }
    const RECT& StripRect() const { return stripRect_; }
    int StripHeight() const { return stripHeight_; }
    bool Dragging() const { return dragging_ != 0; }
    bool DropAccepted() const { return dropAccepted_ != 0; }
    bool LaidOut() const { return laidOut_ != 0; }
    const DragRecord& StripDragRecord() const { return drag_; }

protected:
    // Derived frames with a strip set these before the strip can be pressed.
    void SetStripPresent(bool present) { stripPresent_ = present ? 1 : 0; }
    void SetStripMode(int32_t mode) { stripMode_ = mode; }
    // Frames that run their own drag keep its outcome in the record.
    void SetStripDragRecord(const DragRecord& record) { drag_ = record; }
    // The etched lines of a maximised frame along the top and the bottom of
    // the client area.
    static void DrawMaximizedEdges(HDC dc, const RECT& client);

    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnSize(UINT type, int cx, int cy) override;
    // While the strip's text is in the status bar, its timer takes the text
    // away once the pointer has left the strip for a window that does not
    // say so itself (the view below it, another window).
    void OnTimer(UINT_PTR id) override;

private:
    static constexpr UINT_PTR kStripTextTimer = 0x5701;
    static constexpr UINT kStripTextTimerMs = 250;
    // The strip's text has left the status bar: its timer stops.
    void StripTextGone();

    // The window the layout moves: the active view, or before one is chosen
    // the frame's first pane.
    CWnd* ViewWindow() const;
    // Asks the application whether the screen point under a client point
    // takes the drop.
    int AskDropAt(CPoint point);

    int32_t spare_ = 0;
    int32_t stripPresent_ = 0;
    RECT stripRect_{};
    int32_t stripHeight_ = -1;
    DragRecord drag_;
    int16_t spare1_ = 0;
    int16_t spare2_ = 0;
    int32_t dragging_ = 0;
    int32_t dropAccepted_ = 0;
    int32_t stripMode_ = 0;
    int32_t firstSize_ = 1;
    int32_t laidOut_ = 0;
    // The strip's text is in the status bar.
    int32_t stripTextShown_ = 0;
};
