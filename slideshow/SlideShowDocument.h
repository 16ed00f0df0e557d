// The slide-show document window: the document (its data is a
// SlideShowModel), the view showing the slide grid through its
// SlideShowViewCore, and the frame that keeps its size to whole cells.
//
// The document gives the model what only a document knows: the save path
// beside the target ("~shw$shw.~_$", renamed over it by the model's save),
// the free space where the slides are stored, the Save As dialog and the
// hand-over of the show file by mail. Every command is offered to the
// plug-in host first.
#pragma once

#include <cstdint>
#include <string>

#include "imagedoc/OvToolbarFrameWnd.h"
#include "platform/framework/Document.h"
#include "platform/framework/Ole.h"
#include "platform/framework/View.h"
#include "slideshow/SlideShowModel.h"
#include "slideshow/SlideShowViewCore.h"

class OvSlideShowMFCView;

// Document commands.
constexpr UINT kCommandPlaySlideShow = 32965;
constexpr UINT kCommandMailSlideShow = 32992;
// The user message the view sends its frame when the selection changes
// (wParam 0: cleared, 1: one slide selected).
constexpr UINT kSlideSelectionMessage = 0x405;
// The name written beside the target while a show is saved over it.
constexpr const char* kSlideSaveTempName = "~shw$shw.~_$";
// The filter of the save dialog (resource string).
constexpr UINT kStringSlideShowFilter = 13100;

class OvSlideShowMFCDoc : public CDocument, public SlideShowModel {
    VL_RUNTIME_CLASS(OvSlideShowMFCDoc, CDocument)
public:
    OvSlideShowMFCDoc();
    ~OvSlideShowMFCDoc() override;

    SlideShowModel* GetModel() { return this; }

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    // A show with changes and slides to keep asks before it closes; Yes
    // saves it through the model (Save As for a new show).
    BOOL SaveModified() override;
    BOOL DoFileSave() override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;
    void Serialize(CArchive&) override {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // ---- Model hooks ---------------------------------------------------------------
    int PrepareSavePath(const char* path) override;
    uint64_t FreeDiskSpace() override;
    void AfterSave() override;
    int AskSavePath(std::string* path) override;
    int SlidePositionAt(POINT point) override;
    // The save path the model writes first (the last prepared one).
    const std::string& GetPreparedSavePath() const { return preparedPath_; }

    // Asks for the portfolio script's path ("show%d.scr" or the show's
    // name proposed); 1 when chosen.
    int ChoosePortfolioScriptPath(std::string* path);
    // The portfolio export: the path, then the script and the pictures.
    int ExportPortfolio();
    // Hands the show file to the mail system.
    int HandOverShowFile();
    // Runs a command of the document; false for another's.
    bool RunDocumentCommand(UINT id);
    bool UpdateDocumentCommand(UINT id, CCmdUI* ui);

private:
    OvSlideShowMFCView* FirstSlideView() const;
    std::string preparedPath_;
};

// The core of the slide-show view: the window side.
class SlideShowViewWindowCore : public SlideShowViewCore {
public:
    explicit SlideShowViewWindowCore(OvSlideShowMFCView* view) : view_(view) {}
    void InvalidateView() override;
    void UpdateScrollBar() override;
    int IsPointInView(POINT screen) override;
    void NotifySelection(int selected) override;
    SlideShowViewCore* SlideShowCoreAt(POINT screen) override;
    void SelectSlide(int n) override;

private:
    OvSlideShowMFCView* view_;
};

class OvSlideShowMFCView : public CView {
    VL_RUNTIME_CLASS(OvSlideShowMFCView, CView)
public:
    OvSlideShowMFCView();
    ~OvSlideShowMFCView() override;

    SlideShowViewCore* GetCore() { return &core_; }
    int IsActiveView() const { return active_; }
    // Clears the selection and tells the frame.
    virtual void ClearSelection();

    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;

    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    // Scrolls as WM_VSCROLL does.
    void ScrollWithCode(UINT code, int position);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT, CPoint) override {}
    void OnRButtonUp(UINT, CPoint) override {}
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;

private:
    void NoteScreenPoint(CPoint point);
    SlideShowViewWindowCore core_{this};
    COleDropTarget dropTarget_;
    int32_t active_ = 0;
};

class OvSlideShowFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvSlideShowFrameWnd, OvToolbarFrameWnd)
public:
    OvSlideShowFrameWnd();

    void FrameIdle(LONG count) override;
    void AdjustViewRect(RECT* rect) override;
    void GetContentBounds(RECT* out) override;
    SlideShowViewCore* GetViewCore() const;
    // Sizes the frame so that its view shows whole cells.
    void FitToView();
    // Fits the frame unless it, or the active document window, is maximised
    // or minimised (`type` is the size type of WM_SIZE).
    void FitToViewUnlessMaximised(UINT type);

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    bool sizing_ = false;
};

// The template of slide-show documents, made by the application at start.
class CMultiDocTemplate;
CMultiDocTemplate* CreateSlideShowTemplate(UINT resourceId);
