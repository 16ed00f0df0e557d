// The views of contact sheets. OvContactSheetMFCView shows a folder, search
// or collection document; OvMerrilarkContactSheetMFCView shows a catalog
// document and adds the collection editing commands. Each embeds a core (a
// ThumbnailGrid) and is thin: it turns window messages into core calls,
// routes its commands to core operations and gives the core the window
// services it needs (invalidation, scroll bar, label text, point test).
//
// Every command is offered to the plug-in host first; a plug-in command over
// a selection loads each selected entry's picture and hands it to the
// plug-in with the batch fields of the context.
//
// The contact-sheet display settings live in the registry section
// "Contact Sheet": "Size", "Number", "Filename", "Highlight" ("255 0 0") and
// the sort order "SortOrder".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "catalog/ThumbnailGrid.h"
#include "platform/framework/Ole.h"
#include "platform/framework/View.h"

class OvContactSheetMFCView;

// Registry section and the user message a view sends its frame after a
// sort command (wParam: the new order).
constexpr const char* kContactSheetSection = "Contact Sheet";
constexpr UINT kSortOrderChangedMessage = 0x406;
// The active view kind the application hears of.
constexpr int kContactSheetViewKind = 6;
// The view's timer that wakes the idle work for the outside-change check
// of its content, and its period.
constexpr UINT_PTR kOutsideCheckTimer = 0x4353;
constexpr UINT kOutsideCheckWakeMs = 1000;

// Commands of the contact-sheet views.
constexpr UINT kCommandPrintSelectedEntries = 57607;
constexpr UINT kCommandPrintContactSheet = 32832;
constexpr UINT kCommandDeleteSelectedFiles = 32974;
constexpr UINT kCommandSaveEntries = 57603;
constexpr UINT kCommandSaveEntriesAs = 57604;
constexpr UINT kCommandMailEntries = 32992;
constexpr UINT kCommandEntryInfo = 32833;
constexpr UINT kCommandSelectAllEntries = 32788;
constexpr UINT kCommandSelectNoEntries = 32789;
constexpr UINT kCommandRefreshThumbnails = 32842;
constexpr UINT kCommandSortByName = 32827;
constexpr UINT kCommandSortByDate = 32828;
constexpr UINT kCommandSortBySize = 32829;
constexpr UINT kCommandSortByType = 32830;
constexpr UINT kCommandRenameEntry = 32886;
constexpr UINT kCommandOpenEntries = 32991;
constexpr UINT kCommandMoveFiles = 32785;
constexpr UINT kCommandCopyFiles = 32784;
constexpr UINT kCommandAlwaysDisabled = 57648;
constexpr UINT kCommandRemoveEntries = 57632;
constexpr UINT kCommandCopyEntries = 57634;
constexpr UINT kCommandCutEntries = 57635;
constexpr UINT kCommandPasteEntries = 57637;
constexpr UINT kCommandUndoEntries = 57643;
constexpr UINT kCommandRedoEntries = 57644;
constexpr UINT kCommandSendToCompanion = 33220;

// ---- Display settings -------------------------------------------------------------

// "Highlight": three integers; a missing or negative one gives red, larger
// ones are held to 255.
COLORREF ParseHighlightColour(const char* text);
// Reads the section into the contact-sheet label settings, and writes them
// back ("Highlight" as "%d %d %d").
void ReadContactSheetDisplaySettings();
void WriteContactSheetDisplaySettings();

// The label cut to the width: while it is too wide and at least four
// characters stay before the cut, it loses its last four and gains "...".
std::string FitLabelText(const std::string& text, int width, const std::function<int(const std::string&)>& measure);

// ---- Cores --------------------------------------------------------------------------

// The core of the folder contact sheet: the window side of the grid.
class ContactSheetViewCore : public ThumbnailGrid {
public:
    explicit ContactSheetViewCore(OvContactSheetMFCView* view) : view_(view) {}

    void Invalidate(const ShortRect* rect) override;
    void RecalculateLayout() override;
    void UpdateView() override;
    int SendEntriesByMail(MediaFile** entries, int count) override;
    void UpdateScrollBar() override;
    void ScrollToRow(int row) override;
    void DrawLabelText(const char* text, const ShortRect& rect) override { DrawAlignedLabel(text, rect, 0); }
    void DrawAlignedLabel(const char* text, const ShortRect& rect, int alignment) override;
    void DrawCardPicture(const ShortRect& cell) override;
    int16_t GetTextLineHeight() const override;
    int IsPointInView(ShortPoint screen) override;
    // The press on one selected picture drags it as an image item: the
    // picture's document is opened without a window, its item dragged with
    // copying as the only effect. Another window that takes it makes the
    // hand-over pending (delivered by the release the press then
    // simulates); a drop on this view hands nothing. 0 for entries that are
    // not pictures or whose document cannot be made.
    int StartEntryDrag() override;
    // The colour of label texts.
    virtual COLORREF LabelColour() const { return RGB(0, 0, 0); }

    // Sets the layout words for drawing without touching the scroll bar.
    void SetDrawingRows(int firstRow);
    OvContactSheetMFCView* GetView() const { return view_; }

protected:
    OvContactSheetMFCView* view_;
};

// The core of a catalog view: the companion program's path.
class CatalogViewCore : public ContactSheetViewCore {
public:
    using ContactSheetViewCore::ContactSheetViewCore;
    // Reads the companion's install path ("Install" / "Path" of
    // VELLUNA.INI); 1 when there is one.
    int PrepareCompanion() override { return ReadVellunaInstallPath(); }
    int IsCompanionAvailable() override { return HasVellunaInstallPath(); }
    int ReadVellunaInstallPath();
    // 1 when the core holds a non-empty install path.
    int HasVellunaInstallPath();
    int HandOffToCompanion() override { return 0; }
};

// The core of the product's catalog view: white labels in the list format.
class ProductCatalogViewCore : public CatalogViewCore {
public:
    using CatalogViewCore::CatalogViewCore;
    COLORREF LabelColour() const override
    {
        return GetViewFormat() == kGridFormatList ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
};

// ---- Views --------------------------------------------------------------------------

class OvContactSheetMFCView : public CView, public ThumbnailGridView {
    VL_RUNTIME_CLASS(OvContactSheetMFCView, CView)
public:
    OvContactSheetMFCView();
    ~OvContactSheetMFCView() override;

    ThumbnailGrid* GetThumbnailGrid() override { return core_.get(); }
    ContactSheetViewCore* GetCore() const { return core_.get(); }
    int IsActiveView() const { return active_; }
    // The first row the last scroll showed.
    int GetScrollPosition() const { return scrollPosition_; }
    void NoteScrollPosition(int position) { scrollPosition_ = position; }
    const ShortRect& GetPaintRect() const { return paintRect_; }

    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    // Scrolls as WM_VSCROLL does.
    void ScrollWithCode(UINT code, int position);
    // The view font, made on first use.
    HFONT GetViewFont();

protected:
    // Each view class installs its own core.
    void InstallCore(std::unique_ptr<ContactSheetViewCore> core);
    // 1 for the catalog views, which save and edit collections.
    virtual int IsCatalogView() const { return 0; }
    // Runs a plug-in command over the selection; 1 when the host took it.
    BOOL OfferToPlugins(UINT id, int code, void* extra);
    BOOL RouteToCore(UINT id, int code, void* extra);

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT, CPoint) override {}
    void OnRButtonUp(UINT, CPoint) override {}
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnTimer(UINT_PTR id) override;

    std::unique_ptr<ContactSheetViewCore> core_;
    int32_t active_ = 0;
    ShortRect paintRect_;
    COleDropTarget dropTarget_;
    int scrollPosition_ = 0;
    HFONT font_ = nullptr;

private:
    void ArrowKey(UINT key);
    void AfterSort();
};

class OvMerrilarkContactSheetMFCView : public OvContactSheetMFCView {
    VL_RUNTIME_CLASS(OvMerrilarkContactSheetMFCView, OvContactSheetMFCView)
public:
    OvMerrilarkContactSheetMFCView();
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

protected:
    int IsCatalogView() const override { return 1; }
};

// The process-wide activation counter of the catalog views (the last value
// handed out; 0 before the first activation).
int32_t LastCatalogActivation();
