// The option pages of the tools page: the form under the tool grid whose
// controls set the options of the current tool. One class serves the
// templates of the brush, selection, magic-wand, fill and text tools: it
// holds every control any of them uses and attaches only those of its own
// template. The shape, line and zoom tools have pages of their own built on
// it.
//
//   template  tools                                 controls
//   617       paint brush, spray, clone             presets, opacity slider
//   8534      smudge                                presets, strength slider
//   1184      red-eye, dust                         presets
//   641       magic wand                            tolerance (64 left, 0 right), feather
//   1651      fill with colour / with pattern       source buttons, tolerance
//   1654      rectangle / ellipse selection         two buttons, feather
//   8535      lasso / polygon selection             two buttons, feather
//   1655      text                                  font, size, alignment, styles
//   1656      shapes (ShapeOptionPage)              shape, fill, width, sides, constraint
//   1659      line (LineOptionPage)                 width
//   1652      zoom (ZoomOptionPage)                 in / out, ratio list
//
// A page's timer has its template's id and runs every 10 ms; the text page
// uses it to follow the text style of the active window.
#pragma once

#include <cstdint>

#include "panel/PanelArtForm.h"
#include "panel/PanelButtons.h"
#include "panel/PanelDropDown.h"
#include "panel/RemoteControlText.h"
#include "panel/RemoteEdit.h"
#include "panel/RemoteSlider.h"

class BrushPresetGrid;
class EditingTool;
class EnhancePageController;
class MainToolGrid;
class ToolOptionPage;

// The option page templates.
constexpr int32_t kBrushOptionTemplate = 617;
constexpr int32_t kSmudgeOptionTemplate = 8534;
constexpr int32_t kRetouchOptionTemplate = 1184;
constexpr int32_t kWandOptionTemplate = 641;
constexpr int32_t kFillOptionTemplate = 1651;
constexpr int32_t kZoomOptionTemplate = 1652;
constexpr int32_t kBoxSelectOptionTemplate = 1654;
constexpr int32_t kTextOptionTemplate = 1655;
constexpr int32_t kShapeOptionTemplate = 1656;
constexpr int32_t kLineOptionTemplate = 1659;
constexpr int32_t kFreeSelectOptionTemplate = 8535;

// The width the pages centre their controls in.
constexpr int kOptionPageWidth = 129;
constexpr UINT kOptionPageTimerMs = 10;
// The page's background: 692 on palette screens, 696 on deeper ones.
constexpr UINT kOptionPageArt = 692;
constexpr UINT kOptionPageDeepArt = 696;
// The text page's font list shows string 136 for a style without a face,
// its size list string 137 for a style without a size.
constexpr UINT kTextPageNoFaceString = 136;
constexpr UINT kTextPageNoSizeString = 137;

// The controls of the option page templates.
namespace optionitem {
constexpr int kColourFill = 1140;
constexpr int kPatternFill = 1139;
constexpr int kAlignLeft = 1664;
constexpr int kAlignCentre = 1649;
constexpr int kAlignRight = 1665;
constexpr int kBold = 1666;
constexpr int kItalic = 1650;
constexpr int kUnderline = 1667;
constexpr int kLasso = 1715;
constexpr int kPolygonSelect = 1716;
constexpr int kRectangleSelect = 1726;
constexpr int kEllipseSelect = 1727;
constexpr int kFontList = 1663;
constexpr int kSizeList = 1668;
constexpr int kOpacitySlider = 1103;
constexpr int kStrengthSlider = 1096;
constexpr int kToleranceSlider = 1142;
constexpr int kFeatherSlider = 1117;
constexpr int kFirstPlate = 1660;
constexpr int kSecondPlate = 1713;
// The shape and line pages.
constexpr int kRectangleShape = 1668;
constexpr int kEllipseShape = 1669;
constexpr int kPolygonShape = 1670;
constexpr int kPolylineShape = 1679;
constexpr int kLineTool = 1671;
constexpr int kSquareCheck = 1672;
constexpr int kCircleCheck = 1677;
constexpr int kFillAndStroke = 1673;
constexpr int kStrokeOnly = 1675;
constexpr int kFillOnly = 1674;
constexpr int kWidthEdit = 1676;
constexpr int kSidesEdit = 1678;
constexpr int kWidthPlate = 1680;
constexpr int kSidesPlate = 1661;
// The zoom page.
constexpr int kZoomIn = 1662;
constexpr int kZoomOut = 1648;
constexpr int kZoomList = 1802;
} // namespace optionitem

// The text page's font families: a choice applies the face at once.
class CToolFontDropDown : public CFontDropDown {
    VL_RUNTIME_CLASS(CToolFontDropDown, CFontDropDown)
public:
    explicit CToolFontDropDown(ToolOptionPage* owner = nullptr) : owner_(owner) {}
    void SelectItem(int16_t index) override;

private:
    ToolOptionPage* owner_;
};

// The text page's sizes: a choice applies the size at once.
class CToolFontSizeDropDown : public CFontSizeDropDown {
    VL_RUNTIME_CLASS(CToolFontSizeDropDown, CFontSizeDropDown)
public:
    explicit CToolFontSizeDropDown(ToolOptionPage* owner = nullptr) : owner_(owner) {}
    void SelectItem(int16_t index) override;

private:
    ToolOptionPage* owner_;
};

class ToolOptionPage : public PanelArtForm {
    VL_RUNTIME_CLASS(ToolOptionPage, PanelArtForm)
public:
    ToolOptionPage(UINT templateId, EnhancePageController* owner, MainToolGrid* grid);
    ~ToolOptionPage() override;

    // Made at `rect` of the parent, then sized to its template, its
    // controls built and its timer started; left hidden for the host to
    // show.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    // Attaches, places and loads the controls of the template; called again
    // when the same template is asked for again, to reload the values.
    virtual void BuildControls();

    // Moves the control to y, left (0), centred (1) or right (2) in
    // `width`, keeping its size, and shows it; the y below it.
    int PlaceControl(CWnd* control, int y, int width, int alignment);

    // The text page: the face with the size list's size, or the size with
    // the font list's face, on the active window's text.
    void ApplyFontName(const CString& face);
    void ApplyFontSize(int size);
    // Shows the face, size, alignment and styles of the active window's
    // text (or the default style); only what differs is redrawn.
    void UpdateTextControls();

    int32_t PageTemplate() const { return pageTemplate_; }
    BrushPresetGrid* BrushGrid() const { return brushGrid_; }
    CRemoteSlider& FirstSlider() { return firstSlider_; }
    CRemoteSlider& SecondSlider() { return secondSlider_; }
    CRemoteControlText& FirstPlate() { return firstPlate_; }
    CRemoteControlText& SecondPlate() { return secondPlate_; }
    // The check button of a dialog item of this class; null for others.
    CCustomCheckButton* CheckButton(int id);
    CCustomToggleButton* ToggleButton(int id);
    CToolFontDropDown& FontList() { return fontList_; }
    CToolFontSizeDropDown& SizeList() { return sizeList_; }
    CheckButtonGroup& ButtonGroup() { return buttonGroup_; }

    // The main window's shortcuts come before the form's keyboard moves, so
    // that Ctrl+S still saves after a press on one of the page's buttons.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    // A press leaves the frame's active view alone: the page is a panel
    // control, not a document view.
    void OnLButtonDown(UINT flags, CPoint point) override;

    // Attaching: a control attached to another item gives that back first.
    bool AttachSlider(CRemoteSlider& slider, int id, int16_t minimum, int16_t maximum, UINT track);
    bool AttachPlate(CRemoteControlText& plate, int id);
    bool AttachCheck(CCustomCheckButton& button, int id, CheckButtonGroup* group);
    bool AttachToggle(CCustomToggleButton& toggle, int id);
    // Moves a control to (x, y) and shows it; its bottom.
    int MoveControl(CWnd* control, int x, int y);
    RECT ControlRect(CWnd* control) const;
    // The current tool of the registry (null without one).
    static EditingTool* CurrentTool();
    static int32_t CurrentToolId();

    int32_t pageTemplate_;
    EnhancePageController* owner_;
    MainToolGrid* grid_;
    BrushPresetGrid* brushGrid_ = nullptr; // a child window: goes with the page
    CheckButtonGroup buttonGroup_;
    CRemoteSlider firstSlider_;
    CRemoteSlider secondSlider_;
    CRemoteControlText firstPlate_;
    CRemoteControlText secondPlate_;
    CCustomCheckButton colourFill_{"radblu"};
    CCustomCheckButton patternFill_{"radblu"};
    CCustomCheckButton alignLeft_{"txtlft"};
    CCustomCheckButton alignCentre_{"txtctr"};
    CCustomCheckButton alignRight_{"txtrt"};
    CCustomCheckButton lasso_{"lasso"};
    CCustomCheckButton polygonSelect_{"selply"};
    CCustomCheckButton rectangleSelect_{"selrct"};
    CCustomCheckButton ellipseSelect_{"selovl"};
    CCustomToggleButton bold_;
    CCustomToggleButton italic_;
    CCustomToggleButton underline_;
    CToolFontDropDown fontList_;
    CToolFontSizeDropDown sizeList_;
    uint16_t pageFlags_ = 0;
    static constexpr uint16_t kBuildingShapes = 0x0001;

private:
    void BuildBrushControls();
    void BuildWandControls();
    void BuildFillControls();
    // The two selection pages: the first button's item and tool (the one
    // the grid's cell starts with), the second button's item.
    void BuildSelectionControls(int firstId, int32_t firstTool, int secondId);
    void BuildTextControls();
    void ChooseSelectionTool(int32_t toolId);
    // Set while UpdateTextControls brings the lists to the style, so that
    // showing a face does not apply it again.
    bool followingStyle_ = false;
};

// The shape tools' page (template 1656): the shape, how it is filled, the
// line width, the polygon's side count and the constraint of the rectangle
// and the ellipse. The width and the sides are typed; a value out of range
// is refused with the framework's message.
class ShapeOptionPage : public ToolOptionPage {
    VL_RUNTIME_CLASS(ShapeOptionPage, ToolOptionPage)
public:
    ShapeOptionPage(EnhancePageController* owner, MainToolGrid* grid);
    void BuildControls() override;
    // Shows the controls that apply to the current tool with its values.
    void UpdateShapeControls();

    CRemoteEdit& WidthEdit() { return widthEdit_; }
    CRemoteEdit& SidesEdit() { return sidesEdit_; }
    CheckButtonGroup& FillGroup() { return fillGroup_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

    CheckButtonGroup fillGroup_;
    CCustomCheckButton rectangle_{"shpsqr"};
    CCustomCheckButton ellipse_{"shpcir"};
    CCustomCheckButton polygon_{"shptri"};
    CCustomCheckButton polyline_{"shpply"};
    CCustomCheckButton fillAndStroke_{"shpfst"};
    CCustomCheckButton strokeOnly_{"shpstr"};
    CCustomCheckButton fillOnly_{"shpfil"};
    CCustomCheckButton squareCheck_{"check"};
    CCustomCheckButton circleCheck_{"check"};
    CRemoteEdit widthEdit_;
    CRemoteEdit sidesEdit_;
    CRemoteControlText widthPlate_;
    CRemoteControlText sidesPlate_;
    int width_ = 0;
    int sides_ = 0;

private:
    void ChooseShapeTool(int32_t toolId);
};

// The line tool's page (template 1659): the line width.
class LineOptionPage : public ToolOptionPage {
    VL_RUNTIME_CLASS(LineOptionPage, ToolOptionPage)
public:
    LineOptionPage(EnhancePageController* owner, MainToolGrid* grid);
    void BuildControls() override;
    CRemoteEdit& WidthEdit() { return widthEdit_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

    CRemoteEdit widthEdit_;
    CRemoteControlText widthPlate_;
    int width_ = 0;
};

// The ratio list of the zoom page: eight ratios from 1:8 to 8:1 that follow
// the active window's ratio every 500 ms and set it when chosen.
constexpr UINT_PTR kZoomListTimer = 1652;
constexpr UINT kZoomListPeriodMs = 500;
constexpr UINT kFirstZoomRatioString = 20003;
constexpr int kZoomRatioCount = 8;
// The list entry of a ratio (4, 1:1, for ratios not listed) and the zoom
// preset of an entry (7, 1:1, for indexes outside the list).
int ZoomRatioIndex(int numerator, int denominator);
int ZoomPresetOfEntry(int index);

class CZoomDropDownList : public CRemoteControlDropDownList {
    VL_RUNTIME_CLASS(CZoomDropDownList, CRemoteControlDropDownList)
public:
    CZoomDropDownList() = default;
    ~CZoomDropDownList() override;
    // Sets the active window's zoom to the entry's ratio (when it differs
    // from the entry shown), then shows the entry.
    void SelectItem(int16_t index) override;
    // Binds item 1802 of the page, fills the ratios, follows the active
    // window once and starts the 500 ms timer.
    void SetUpZoomList(CWnd* page);
    // One step of the timer: the entry of the active window's ratio.
    void FollowActiveWindow();

protected:
    void OnTimer(UINT_PTR id) override;

private:
    CWnd* ownerPage_ = nullptr;
};

// The zoom tool's page (template 1652): zoom in or out, and the ratio list.
class ZoomOptionPage : public ToolOptionPage {
    VL_RUNTIME_CLASS(ZoomOptionPage, ToolOptionPage)
public:
    ZoomOptionPage(EnhancePageController* owner, MainToolGrid* grid);
    void BuildControls() override;
    CZoomDropDownList& ZoomList() { return zoomList_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CheckButtonGroup zoomGroup_;
    CCustomCheckButton zoomIn_{"zoomi"};
    CCustomCheckButton zoomOut_{"zoomo"};
    CZoomDropDownList zoomList_;
};

// The page of a template, newly made (not yet created); null without
// memory.
ToolOptionPage* MakeToolOptionPage(int32_t templateId, EnhancePageController* owner, MainToolGrid* grid);
