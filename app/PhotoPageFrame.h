// The product's photo-page window: a two-row strip of tools and text
// controls on the dark backdrop above the page view, which sits sized to
// the page and centred below it. Twice a second the text controls follow
// the selected text object of the current panel.
//
//   | zoom+ zoom- hand text | left centre right | colour | size | font |  row 1
//   |                       | bold italic under |                       |  row 2
//   +------------------------------------------------------------------+
//   |                        [ the page view ]                         |
#pragma once

#include <cstdint>

#include "imagedoc/OvToolbarFrameWnd.h"
#include "panel/PanelButtons.h"
#include "panel/PanelDropDown.h"
#include "templates/PhotoPageView.h"

class OvPhotoPageMFCView;
class VLPhotoPageFrame;
struct ImageWindowRecord;

// Strip controls.
constexpr UINT kPageZoomInButton = 4098;
constexpr UINT kPageZoomOutButton = 4099;
constexpr UINT kPageHandButton = 4100;
constexpr UINT kPageTextButton = 4101;
constexpr UINT kPageColourButton = 4102;
constexpr UINT kPageAlignLeftButton = 1664;
constexpr UINT kPageAlignCentreButton = 1649;
constexpr UINT kPageAlignRightButton = 1665;
constexpr UINT kPageBoldButton = 1666;
constexpr UINT kPageItalicButton = 1650;
constexpr UINT kPageUnderlineButton = 1667;
constexpr UINT kPageSizeList = 1668;
constexpr UINT kPageFontList = 1663;
constexpr int kPageStripHeight = 40;
constexpr int kPageLeastClientWidth = 385;
constexpr int kPageLeastClientHeight = 138;
constexpr UINT kPageRefreshMilliseconds = 500;
// The font list's text without a font, and the size text without a size.
constexpr UINT kNoFontString = 136;
constexpr UINT kNoSizeString = 137;

class CTextColorButton : public CRemoteControlButton {
public:
    void BindView(CView* view);
    CView* BoundView() const { return view_; }
    // The selected text object's colour or the default style's; black
    // without a work window.
    COLORREF GetColor() const;
    // Shows the current colour when it changed.
    void Refresh();
    void ChooseColor();
    void SetColor(const uint8_t rgb[3]);
    COLORREF ShownColor() const { return shown_; }
    void DrawItem(DRAWITEMSTRUCT* item) override;

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    CView* view_ = nullptr;
    COLORREF shown_ = RGB(0, 0, 0);
};

class CPhotoPageFontDropDown : public CFontDropDown {
public:
    explicit CPhotoPageFontDropDown(VLPhotoPageFrame* frame = nullptr) : frame_(frame) {}
    void SetFrame(VLPhotoPageFrame* frame) { frame_ = frame; }
    void SelectItem(int16_t index) override;
    // The screen's font families.
    void FillFamilies();

private:
    VLPhotoPageFrame* frame_;
};

class CPhotoPageFontSizeDropDown : public CFontSizeDropDown {
public:
    explicit CPhotoPageFontSizeDropDown(VLPhotoPageFrame* frame = nullptr) : frame_(frame) {}
    void SetFrame(VLPhotoPageFrame* frame) { frame_ = frame; }
    void SelectItem(int16_t index) override;

private:
    VLPhotoPageFrame* frame_;
};

class VLPhotoPageFrame : public OvToolbarFrameWnd, public PhotoPageFrameNotifications {
    VL_RUNTIME_CLASS(VLPhotoPageFrame, OvToolbarFrameWnd)
public:
    VLPhotoPageFrame();
    ~VLPhotoPageFrame() override;

    void RecalcLayout(BOOL notify = TRUE) override;
    void ActivateFrame(int cmdShow = -1) override;
    void GetContentBounds(RECT* out) override;
    int GetInitialWindowRect(RECT*) override { return 0; }
    void WindowRectChanged(const RECT&) override {}
    void OnScreenViewNotification(int, int32_t) override {}
    INT_PTR OnToolHitTest(CPoint, TOOLINFO*) const override { return -1; }

    // Fits the current panel's page into the area and answers its size.
    RECT FitClientRect(const RECT& area);
    void RefreshTextControls();
    void ApplyFontName();
    void ApplyFontSize(int size);
    // Runs the strip's command as the frame's OnCommand does.
    void RunStripCommand(UINT id);
    // One tick of the frame's timer.
    void Tick();

    OvPhotoPageMFCView* GetPageView() const;
    ImageWindowRecord* GetWorkWindow() const;
    CFiveStateButton* Control(UINT id);
    CPhotoPageFontDropDown& FontList() { return fontList_; }
    CPhotoPageFontSizeDropDown& SizeList() { return sizeList_; }
    CTextColorButton& ColourButton() { return colour_; }
    int StripHeightNow() const;
    UINT_PTR TimerId() const { return timer_; }
    bool DefaultModeSet() const { return (flags_ & 1) != 0; }
    // A test's way to build the strip without its zoom-in button.
    static void SetBuildWithoutZoomInForTests(bool without);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd) override;
    void OnWindowPosChanging(WINDOWPOS* pos) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildStrip();
    void DeleteControls();

    CheckButtonGroup tools_;
    CheckButtonGroup alignments_;
    CCustomCheckButton* zoomIn_ = nullptr;
    CCustomCheckButton* zoomOut_ = nullptr;
    CCustomCheckButton* hand_ = nullptr;
    CCustomCheckButton* text_ = nullptr;
    CCustomCheckButton* alignLeft_ = nullptr;
    CCustomCheckButton* alignCentre_ = nullptr;
    CCustomCheckButton* alignRight_ = nullptr;
    CCustomToggleButton* bold_ = nullptr;
    CCustomToggleButton* italic_ = nullptr;
    CCustomToggleButton* underline_ = nullptr;
    CTextColorButton colour_;
    CPhotoPageFontDropDown fontList_;
    CPhotoPageFontSizeDropDown sizeList_;
    uint8_t flags_ = 0;
    UINT_PTR timer_ = 0;
};
