// The product's catalog window: the frame holds a strip of bitmap buttons
// on a background picture above the catalog view (add, remove, catalog and
// collection information, print, slide show, find, the three view formats)
// and a sort list; the view shows the collection on the dark backdrop.
//
//   +----------------------------------------------------------------+
//   | add del inf col prn shw fnd   big sml lst   label  [sort list] | CATBACK high
//   +----------------------------------------------------------------+
//   |                          the view                              |
//
// The frame never gets narrower than 400 pixels of client area and, moved,
// keeps its right edge inside the MDI client.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "catalog/ContactSheetViews.h"
#include "imagedoc/OvToolbarFrameWnd.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelButtons.h"
#include "panel/PanelDropDown.h"
#include "panel/RemoteControlText.h"
#include "services/DynString.h"

class VLCatalogFrame;

// Controls of the strip.
constexpr UINT kCatalogSortListId = 4096;
constexpr UINT kCatalogRemoveButton = 4097;
constexpr UINT kCatalogAddButton = 4098;
constexpr UINT kCatalogInfoButton = 4099;
constexpr UINT kCollectionInfoButton = 4100;
constexpr UINT kCatalogPrintButton = 4101;
constexpr UINT kCatalogShowButton = 4102;
constexpr UINT kCatalogFindButton = 4103;
constexpr UINT kCatalogBigButton = 4112;
constexpr UINT kCatalogSmallButton = 4113;
constexpr UINT kCatalogListButton = 4114;
constexpr UINT kCatalogLabelId = 4115;
constexpr UINT kCatalogLabelString = 139;
constexpr const char* kCatalogStripBitmap = "CATBACK";
constexpr DWORD kCatalogControlStyle = 0x5000000b;
constexpr int kCatalogButtonWidth = 24;
constexpr int kCatalogLeastClientWidth = 400;
constexpr int kCatalogLeastClientHeight = 138;

// The sort list's items: string and sort order.
struct CatalogSortItem {
    UINT stringId;
    int32_t order;
};
constexpr std::array<CatalogSortItem, 5> kCatalogSortItems = {
    CatalogSortItem{90, 2}, CatalogSortItem{91, 3}, CatalogSortItem{94, 4}, CatalogSortItem{95, 5},
    CatalogSortItem{96, 1}};
// The item of a sort order, -1 for none.
int CatalogSortItemOfOrder(int32_t order);

// The strip's height: the height of "CATBACK", measured once.
int CatalogStripHeight();

class VLSortDropDownList : public CRemoteControlDropDownList {
public:
    explicit VLSortDropDownList(VLCatalogFrame* frame) : frame_(frame) {}
    // A different item sets the view's sort order; the current one does
    // nothing.
    void SelectItem(int16_t index) override;
    // Shows the item without sorting.
    void ShowItem(int16_t index) { CRemoteControlDropDownList::SelectItem(index); }

private:
    VLCatalogFrame* frame_;
};

class VLCatalogFrame : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(VLCatalogFrame, OvToolbarFrameWnd)
public:
    VLCatalogFrame();
    ~VLCatalogFrame() override;

    void FrameIdle(LONG count) override;
    // The view fills the area; the grid is laid out in it less the bar.
    void AdjustViewRect(RECT* rect) override;
    void GetContentBounds(RECT* out) override;
    // The client area below the strip.
    void GetLayoutRect(RECT* out) override;
    void RecalcLayout(BOOL notify = TRUE) override;

    ContactSheetViewCore* GetViewCore() const;
    VLSortDropDownList& SortList() { return sortList_; }
    CFiveStateButton* Button(UINT id);
    CRemoteControlText& Label() { return label_; }
    // Runs the action of a strip button.
    void RunButton(UINT id);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;
    void OnWindowPosChanging(WINDOWPOS* pos) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildStrip();
    void CheckFormatButton(int32_t format);

    VLSortDropDownList sortList_;
    CFiveStateButton remove_, add_, catalogInfo_, collectionInfo_, print_, show_, find_;
    CheckButtonGroup formats_;
    CCustomCheckButton big_, small_, list_;
    CRemoteControlText label_;
    DynString caption_;
    bool built_ = false;
};

// The product's catalog view: the collection on the dark backdrop.
class VLContactSheetMFCView : public OvMerrilarkContactSheetMFCView {
    VL_RUNTIME_CLASS(VLContactSheetMFCView, OvMerrilarkContactSheetMFCView)
public:
    VLContactSheetMFCView();

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
};
