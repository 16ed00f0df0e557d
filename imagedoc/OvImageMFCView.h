// The window of an image document: a scrolling view that shows one image of
// the document through the band renderer, zoomed and scrolled, and hands
// mouse input, commands and command updates to its core. CVellunaMFCView is
// the product's view: it takes the focus on a click, ignores keys, titles
// the document with the modified mark and the zoom, and snaps ratios to its
// preset table.
//
// A paint stores the update rectangle; the draw takes it (one pixel larger
// on every side), adds what an interrupted draw left, and keeps what waiting
// input leaves now as the window's pending redraw for idle time:
//
//   WM_PAINT -> OnPaintView: stored = update rect -> OnDraw:
//       area = stored + 1 (or the display rect) U pending
//       ImageDisplayRenderer(area) -> pending = what is left
#pragma once

#include <cstdint>
#include <memory>

#include "imagedoc/ScrolledImageViewCore.h"
#include "platform/framework/View.h"

class CCmdUI;
class COleServerDoc;
struct CommandUiState;

// Colour of the view's area beyond the zoomed image.
constexpr COLORREF kViewBackdropColor = RGB(187, 187, 187);
// The watch timer: its id is the window handle's value plus this, and it
// looks every 10 ms whether the cursor left the view.
constexpr UINT_PTR kWatchTimerOffset = 0x19540411;
constexpr UINT kWatchTimerPeriodMs = 10;
// Scroll sizes: a line is 8 pixels.
constexpr int kViewLineSize = 8;
// The image mouse mode in which a release scrolls the document's other
// views to the point.
constexpr int16_t kScrollSiblingsMode = 33;

class OvImageMFCView : public CScrollView, public ImageViewCoreHost {
    VL_RUNTIME_CLASS(OvImageMFCView, CScrollView)
public:
    OvImageMFCView();
    ~OvImageMFCView() override;

    ImageViewCore* GetViewCore() override { return core_.get(); }
    ScrolledImageViewCore* Core() const { return core_.get(); }
    // The document's data object (null without a document).
    ImageDocumentData* GetDocumentData() const;
    // 1 while the document is active in place in a container.
    int IsInPlaceActive() const;

    // ---- Framework operations ----------------------------------------------------
    // The scroll view's calculation; while the document is active in place
    // the container sizes the window to the item, so the bars stay inside.
    void CalcWindowRect(LPRECT rect, UINT adjustType = adjustBorder) override;
    // The scroll view's preparation; then the window record's scroll origin
    // is the scroll position and its visible part reaches the display
    // area's right and bottom from there.
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    // The record takes the window; the core attaches the document; the
    // frame lays out; the scroll sizes follow the zoomed image.
    void OnInitialUpdate() override;
    // A document change that gave the image another zoomed size (a
    // resample, a canvas, a crop, a turn) lays the view out again: scroll
    // area, frame layout and the backdrop beyond the image follow it.
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    // The main window came to the front with this view active: it is the
    // active image view (a picture opened before the main window showed
    // could not count as one then).
    void OnActivateFrame(UINT state, CFrameWnd* frame) override;
    void OnDraw(CDC* dc) override;
    // Another window taking the mouse while a press of this view is held
    // ends the press there (the release goes to that window).
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The standard preparation (the print dialog); the job's start and end
    // need nothing of the view.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

    // Nothing here; CVellunaMFCView snaps the ratio to its presets.
    virtual void SnapZoomToPreset(int16_t& numerator, int16_t& denominator);
    // Copies out and empties the stored update rectangle; 0 when it is
    // empty.
    int TakeUpdateRect(RECT* rect);
    // Stores the update rectangle (the client area when there is none),
    // then paints through OnDraw.
    void OnPaintView();
    // 1 when the window record shows the document's current image in a way
    // the view can draw.
    int ShowsCurrentImage() const;
    // Scrolls so that the point of the scroll area is the top left corner,
    // within the scroll range; the window record follows.
    void ScrollViewTo(POINT point);
    // Scroll sizes from the window record: total the zoomed size, page the
    // display area, line 8 x 8.
    void ResetScrollSizes();

    bool WatchTimerRunning() const { return watchTimerRunning_ != 0; }
    UINT_PTR WatchTimerId() const;
    int32_t ActiveMark() const { return active_; }
    bool PaletteRequestPending() const { return paletteRequestPending_ != 0; }

    const CommandMap* GetCommandMap() const override;

protected:
    // The product's view makes its view with its own core.
    explicit OvImageMFCView(std::unique_ptr<ScrolledImageViewCore> core);

    int OnCreate(CREATESTRUCT* cs) override;
    // The view sits sunken in its frame: the frame's layout gives it its
    // area grown by the 2-pixel edge on every side, which the edge takes.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE) override;

    // ---- Commands ------------------------------------------------------------------
    void OnToggleSelectionOutline();
    void OnToggleMaskOverlay();
    void OnUpdateToggleSelectionOutline(CCmdUI* ui);
    void OnUpdateToggleMaskOverlay(CCmdUI* ui);
    void OnOverlayColor(UINT id);
    void OnUpdateOverlayColor(CCmdUI* ui);
    void OnZoomIn();
    void OnZoomOut();
    void OnFitInWindow();
    void OnActualPixels();
    void OnZoomDialog();
    void OnUpdateZoomIn(CCmdUI* ui);
    void OnUpdateZoomOut(CCmdUI* ui);
    void OnUpdateFitInWindow(CCmdUI* ui);
    void OnUpdateActualPixels(CCmdUI* ui);
    void OnSelectToolShortcut(UINT id);
    void OnUpdateSelectToolShortcut(CCmdUI* ui);
    void OnShowChannel(UINT id);
    void OnUpdateShowChannel(CCmdUI* ui);
    void OnZoomPreset(UINT id);
    void OnUpdateZoomPreset(CCmdUI* ui);
    void OnUpdateNewWindow(CCmdUI* ui);
    void OnViewNothing();
    void OnViewActualSize();
    void OnScrollCommand(UINT id);
    void OnScrollAllCommand(UINT id);

private:
    // A scroll moves the picture on the screen, the part a stopped draw
    // left undrawn with it: the pending rectangle follows from the scroll
    // position `before`.
    void MovePendingWithScroll(POINT before);
    // The message a button message of the view hands to the core.
    static ViewMouseMessage ButtonMessage(CPoint point, UINT flags, uint16_t plain, uint16_t withControl);
    void StopWatchTimer();
    // The display area and visible part of the window record for a client
    // area of cx x cy (a view in a container takes the container's zoom).
    void ApplyClientSize(int cx, int cy);
    // Scrolls every other view of the document so that the image point under
    // `point` (this view's client coordinates) comes to the middle.
    void ScrollSiblingsToPoint(CPoint point);
    // Scrolls to a corner or the centre: 1107 to 1111.
    void ScrollToPlace(UINT id);

    // Follows a size change of the picture made through another view of
    // the document: the zoomed size of this view's window record, at its
    // own zoom. True when the picture has a new size.
    bool FollowPictureSize();
    // After a new ratio has resized the view (it leaves a fit, or grows
    // with the zoomed picture): the zoomed point that was in the middle of
    // the display area the zoom placed the origin for comes back to the
    // middle of the area the view has now.
    void KeepZoomMiddle(POINT middle, SIZE displayBefore);

    std::unique_ptr<ScrolledImageViewCore> core_;
    // The picture's size when this view last took it (0 x 0: not yet).
    SIZE pictureSize_{};
    RECT storedUpdate_{};
    int32_t active_ = 0;
    int32_t paletteRequestPending_ = 1;
    int32_t watchTimerRunning_ = 0;
};

class CVellunaMFCView : public OvImageMFCView {
    VL_RUNTIME_CLASS(CVellunaMFCView, OvImageMFCView)
public:
    CVellunaMFCView();

    // The first of 16:1, 10:1, 8:1, 6:1, 4:1, 3:1, 2:1, 1:1, 1:2, 1:3, 1:4,
    // 1:8, 1:16, 1:32 not greater than the ratio; 1:32 when none is.
    void SnapZoomToPreset(int16_t& numerator, int16_t& denominator) override;

    // The document's modified state (0 or 1) the title shows; -1 until the
    // first idle pass titles it.
    int32_t RememberedModified() const { return rememberedModified_; }
    void SetRememberedModified(int32_t value) { rememberedModified_ = value; }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;

private:
    int32_t rememberedModified_ = -1;
};

// ---- Engine window helpers ----------------------------------------------------------------
// Moves the window's visible part by (dx, dy), scrolls its contents and
// scroll bars with it and repaints what came into view at once; answers 1.
int ScrollImageWindow(ImageWindowRecord* window, int16_t dx, int16_t dy);
// Invalidates the window's whole client area with the background erased.
void InvalidateImageWindow(ImageWindowRecord* window);
