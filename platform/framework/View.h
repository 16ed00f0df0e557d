// Views: the windows that show a document inside a frame. A view draws
// through OnDraw, hears about document changes through OnUpdate, passes
// unhandled commands on to its document, and may take part in drag and drop
// between the program's own windows.
#pragma once

#include "platform/framework/Wnd.h"

class CDocument;
class CFrameWnd;
class COleDataObject;
struct CPrintInfo;

using DROPEFFECT = DWORD;

class CView : public CWnd {
    VL_RUNTIME_CLASS(CView, CWnd)
public:
    // Leaves its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    virtual void OnDraw(CDC* dc) = 0;
    // Before the view is first shown: OnUpdate with no hint.
    virtual void OnInitialUpdate();
    // The document changed: repaint everything.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    // Sets up the DC before OnDraw (scroll views set the mapping here).
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    // The view became (or stopped being) the active view of its frame.
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
    // The frame around the view was (de)activated.
    virtual void OnActivateFrame(UINT state, CFrameWnd* frame);

    // Print hooks, in the order printing calls them: preparation (FALSE
    // stops printing; the base prepares nothing and agrees), then the start
    // and the end of the job (nothing in the base).
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

    // Drop-target calls of a COleDropTarget registered for the view.
    virtual DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave();
    virtual BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point);

    // The view's own table, then its document's routing.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Takes the framework's first-update message to OnInitialUpdate.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    CView() = default;
    // The standard preparation: the print dialog (or the default printer
    // when `info` asks for direct printing or a preview), then a printer
    // device context for the choice; FALSE when the user cancelled or no
    // printer could be had.
    BOOL DoPreparePrinting(CPrintInfo* info);
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;
    friend class CDocument;
};

// A view over a plane larger than its window: scroll sizes in logical units
// of a mapping mode, a scroll position, and the DC set up so that OnDraw
// draws in document coordinates.
class CScrollView : public CView {
    VL_RUNTIME_CLASS(CScrollView, CView)
public:
    static const SIZE sizeDefault;

    // Scroll sizes: the whole plane, a page and a line (sizeDefault: a
    // tenth of the total for a page, a tenth of a page for a line).
    void SetScrollSizes(int mapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                        const SIZE& sizeLine = sizeDefault);
    CPoint GetScrollPosition() const;    // logical units
    CPoint GetDeviceScrollPosition() const { return m_scrollPos; }
    CSize GetTotalSize() const { return m_totalLog; }
    void GetDeviceScrollSizes(int& mapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;
    int GetScrollPos(int bar) const { return bar == SB_HORZ ? m_scrollPos.x : m_scrollPos.y; }
    int GetScrollLimit(int bar) const;
    // Scrolls so that the logical point is the top-left corner.
    void ScrollToPosition(POINT pt);
    void ScrollToDevicePosition(POINT pt);
    // The window's size follows the plane (mapping modes other than
    // MM_TEXT are converted first).
    void ResizeParentToFit(BOOL shrinkOnly = TRUE);

    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    // With `adjustOutside` the bars are those the view needs at that client
    // size (the plane larger than the client area), whatever it shows now.
    void CalcWindowRect(LPRECT rect, UINT adjustType = adjustBorder) override;
    // A scroll code moves the position; FALSE when it did not move.
    virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE);
    // The mouse wheel scrolls as the bars do: three lines a notch, at most a
    // page, down the plane when it is taller than the view, else across.
    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL DoMouseWheel(int delta);

protected:
    CScrollView() = default;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void UpdateBars();

    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;
    CPoint m_scrollPos; // device units
    bool m_updatingBars = false;
};
