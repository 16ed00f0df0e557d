// The window a photo page is shown and edited in. It is thin: it paints
// the current panel's screen view, keeps every panel's screen view told of
// its window and size, and hands the mouse, the commands and the drops to
// its core.
#pragma once

#include "platform/framework/Ole.h"
#include "platform/framework/View.h"
#include "templates/PhotoPageView.h"
#include "templates/PhotoPageViewCore.h"

class OvPhotoPageMFCView : public CView, public PhotoPageView, public PhotoPageViewCore {
    VL_RUNTIME_CLASS(OvPhotoPageMFCView, CView)
public:
    OvPhotoPageMFCView();
    ~OvPhotoPageMFCView() override;

    PhotoPageViewCore* GetPhotoPageViewCore() override { return this; }
    int32_t IsActive() const { return active_; }

    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC*, CPrintInfo*) override {}
    void OnEndPrinting(CDC*, CPrintInfo*) override {}

    // The core's repaint request: the whole client area.
    void Invalidate(const ShortRect* rect) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT, CPoint) override {}
    void OnRButtonUp(UINT, CPoint) override {}
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // Runs `step` with each panel current in turn, then the one before.
    template <typename Step>
    void ForEachPanel(Step step);
    void NoteScreenPoint(CPoint point);

    int32_t active_ = 0;
    COleDropTarget dropTarget_;
};

// Lets the photo-page views pass the screen views' notifications to their
// frames.
void InstallPhotoPageViews();
