/*
 * Fills the option page of each panel tool with its controls and carries choices between those
 * controls, the panel's controller, the main tool grid and the text of the active image window.
 * Creation builds the controls that the page's template id calls for, stacking sliders and text
 * plates downwards by passing along the y at which the next one starts. Commands then go out to
 * the controller, the grid or the text layer. On the text page a timer brings the style back the
 * other way, and a flag shared with the two lists keeps that update from being applied to the text
 * again.
 */
#include "panel/ToolOptionPage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "panel/EnhancePageController.h"
#include "panel/ToolGridPane.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiFont.h"
#include "services/DibResources.h"
#include "services/DynString.h"
#include "tools/EditingTool.h"
#include "tools/TextLayer.h"
#include "tools/ToolRegistry.h"

namespace {

// This id and kLassoTool also serve as keys: the grid's GetVariantToolId takes a group's first id,
// 8193 for the rectangle group and 8196 for the lasso group, and returns the member last put into
// that cell.
constexpr int32_t kRectangleSelectTool = 8193;
constexpr int32_t kEllipseSelectTool = 8194;
constexpr int32_t kPolygonSelectTool = 8195;
constexpr int32_t kLassoTool = 8196;
constexpr int32_t kPatternFillTool = 0x3000;
// The text plates under the sliders: centred on one line.
constexpr int16_t kSliderPlateFormat = 37;

// These three templates share the brush preset grid; BuildBrushControls then decides which slider,
// if any, goes under it.
bool IsBrushTemplate(int32_t id)
{
    return id == kBrushOptionTemplate || id == kSmudgeOptionTemplate || id == kRetouchOptionTemplate;
}

// A window handed back to its dialog item before the object takes another.
void GiveBack(CWnd& control)
{
    // UnsubclassWindow leaves the dialog item alive and only frees the object, so the same slider
    // member can be attached again when a page is rebuilt.
    if (control.m_hWnd != nullptr)
        control.UnsubclassWindow();
}

} // namespace

// ---- The text page's lists -------------------------------------------------------------------

void CToolFontDropDown::SelectItem(int16_t index)
{
    // The base must take the selection first, because GetSelectedText is read straight afterwards
    // and has to return the new face. The page ignores the call while it is itself bringing the
    // list into line with the text.
    CFontDropDown::SelectItem(index);
    CString face;
    if (owner_ != nullptr && GetSelectedText(face))
        owner_->ApplyFontName(face);
}

// Works as the font list does, with the chosen text turned into a number: "24" reaches
// ApplyFontSize as 24.
void CToolFontSizeDropDown::SelectItem(int16_t index)
{
    CFontSizeDropDown::SelectItem(index);
    CString text;
    if (owner_ != nullptr && GetSelectedText(text))
        owner_->ApplyFontSize(std::atoi(text));
}

// ---- The page ----------------------------------------------------------------------------------

ToolOptionPage::ToolOptionPage(UINT templateId, EnhancePageController* owner, MainToolGrid* grid)
    : PanelArtForm(templateId, kOptionPageArt, kOptionPageDeepArt), pageTemplate_(static_cast<int32_t>(templateId)), owner_(owner), grid_(grid),
      fontList_(this), sizeList_(this)
{
    // The two source buttons of the fill page start checked.
    colourFill_.SetState(ButtonState::Selected);
    // BuildFillControls later puts both buttons into one group and selects the one that matches
    // the owner's fill source.
    patternFill_.SetState(ButtonState::Selected);
}

// The timer id is the template id, as set in Create. Only the text page starts a timer; for the
// other templates KillTimer finds nothing to stop. The window test matters because a page may be
// deleted without ever having been created, or after its window has gone.
ToolOptionPage::~ToolOptionPage()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(static_cast<UINT_PTR>(pageTemplate_));
}

// WS_VISIBLE is stripped and the window hidden, so the controls are attached and moved out of
// sight; showing the page is left to the caller. BuildControls has to follow the base call because
// it returns at once without a window. It reports nothing back, so a page whose template lacks a
// control is still created successfully.
BOOL ToolOptionPage::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                            UINT id, CCreateContext* context)
{
    if (!PanelArtForm::Create(className, windowName, style & ~WS_VISIBLE, rect, parent, id, context))
        return FALSE;
    ShowWindow(SW_HIDE);
    BuildControls();
    // Only the text page follows the active window's style on a timer.
    if (pageTemplate_ == kTextOptionTemplate)
        SetTimer(static_cast<UINT_PTR>(pageTemplate_), kOptionPageTimerMs, nullptr);
    return TRUE;
}

// Null both when there is no registry and when the registry has no current tool; CurrentToolId
// turns either case into 0.
EditingTool* ToolOptionPage::CurrentTool()
{
    ToolRegistry* registry = GetToolRegistry();
    return registry != nullptr ? registry->GetCurrentTool() : nullptr;
}

int32_t ToolOptionPage::CurrentToolId()
{
    EditingTool* tool = CurrentTool();
    return tool != nullptr ? tool->GetToolId() : 0;
}

// The control's rectangle in the page's client coordinates. A control without a window gives an
// all-zero rectangle, so a layout that starts from its bottom edge starts at 0.
RECT ToolOptionPage::ControlRect(CWnd* control) const
{
    RECT rect{};
    if (control == nullptr || control->m_hWnd == nullptr)
        return rect;
    control->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect;
}

// Moves the control, shows it and returns the y just below it: a control 20 high placed at y 30
// returns 50. An absent control returns y unchanged, so whatever follows closes the gap. The zero
// width and height are ignored because of SWP_NOSIZE.
int ToolOptionPage::MoveControl(CWnd* control, int x, int y)
{
    if (control == nullptr || control->m_hWnd == nullptr)
        return y;
    const RECT rect = ControlRect(control);
    control->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    control->ShowWindow(SW_SHOW);
    return y + (rect.bottom - rect.top);
}

// Alignment 1 centres the control, 2 sets it against the right edge, and other values leave it at
// the left. In a width of 100, a control 60 wide lands at x 20 when centred and at x 40 when set
// right. The result is MoveControl's y for the next control.
int ToolOptionPage::PlaceControl(CWnd* control, int y, int width, int alignment)
{
    if (control == nullptr || control->m_hWnd == nullptr)
        return y;
    const RECT rect = ControlRect(control);
    const int controlWidth = rect.right - rect.left;
    int x = 0;
    if (alignment == 1)
        x = (width - controlWidth) / 2;
    else if (alignment == 2)
        x = width - controlWidth;
    return MoveControl(control, x, y);
}

// The slider lets go of any earlier item first, since one member serves different items on
// different templates and may be attached again on a rebuild. The minimum is the value at the left
// end and may be the larger one, as with the 64 to 0 tolerance. False means that the template has
// no such item, and callers then leave it out of the layout.
bool ToolOptionPage::AttachSlider(CRemoteSlider& slider, int id, int16_t minimum, int16_t maximum, UINT track)
{
    GiveBack(slider);
    if (!slider.SubclassDlgItem(static_cast<UINT>(id), this))
        return false;
    slider.SetUpSlider(minimum, maximum, track, owner_);
    return true;
}

// Like AttachSlider, but a plate that already has a window is released through its own
// DetachFromControl. Text setup comes after subclassing, when the plate has a window to work on.
bool ToolOptionPage::AttachPlate(CRemoteControlText& plate, int id)
{
    if (plate.m_hWnd != nullptr)
        plate.DetachFromControl();
    if (!plate.SubclassDlgItem(static_cast<UINT>(id), this))
        return false;
    plate.InitializeText();
    plate.SetTransparent(true);
    plate.SetTextFormat(kSliderPlateFormat);
    return true;
}

// A button that is already attached is detached and loaded again, so calling this twice is
// allowed. With a null group the button's grouping is left untouched.
bool ToolOptionPage::AttachCheck(CCustomCheckButton& button, int id, CheckButtonGroup* group)
{
    if (button.m_hWnd != nullptr)
        button.DetachFromControl();
    if (!button.AutoLoad(static_cast<UINT>(id), this))
        return false;
    if (group != nullptr) {
        // Passing through null makes the second call a real change of group, even when the button
        // still holds this same group from an earlier build.
        button.SetGroup(nullptr);
        button.SetGroup(group);
    }
    return true;
}

// Unlike AttachCheck, a toggle that already has its window is kept as it is, and this counts as
// success.
bool ToolOptionPage::AttachToggle(CCustomToggleButton& toggle, int id)
{
    if (toggle.m_hWnd != nullptr)
        return true;
    return toggle.AutoLoad(static_cast<UINT>(id), this) != FALSE;
}

// Null for an id without a check button. BuildSelectionControls dereferences the result unchecked,
// so the ids passed to it must have a case here.
CCustomCheckButton* ToolOptionPage::CheckButton(int id)
{
    switch (id) {
    case optionitem::kColourFill: return &colourFill_;
    case optionitem::kPatternFill: return &patternFill_;
    case optionitem::kAlignLeft: return &alignLeft_;
    case optionitem::kAlignCentre: return &alignCentre_;
    case optionitem::kAlignRight: return &alignRight_;
    case optionitem::kLasso: return &lasso_;
    case optionitem::kPolygonSelect: return &polygonSelect_;
    case optionitem::kRectangleSelect: return &rectangleSelect_;
    case optionitem::kEllipseSelect: return &ellipseSelect_;
    default: return nullptr;
    }
}

CCustomToggleButton* ToolOptionPage::ToggleButton(int id)
{
    switch (id) {
    case optionitem::kBold: return &bold_;
    case optionitem::kItalic: return &italic_;
    case optionitem::kUnderline: return &underline_;
    default: return nullptr;
    }
}

// Without a tool registry or a window nothing is built, and a template id not handled here leaves
// the page with its art only. The brush templates are tested first because three ids lead to one
// builder.
void ToolOptionPage::BuildControls()
{
    if (GetToolRegistry() == nullptr || m_hWnd == nullptr)
        return;
    if (IsBrushTemplate(pageTemplate_)) {
        BuildBrushControls();
        return;
    }
    switch (pageTemplate_) {
    case kWandOptionTemplate: BuildWandControls(); return;
    case kFillOptionTemplate: BuildFillControls(); return;
    case kBoxSelectOptionTemplate:
        BuildSelectionControls(optionitem::kRectangleSelect, kRectangleSelectTool, optionitem::kEllipseSelect);
        return;
    case kFreeSelectOptionTemplate:
        BuildSelectionControls(optionitem::kLasso, kLassoTool, optionitem::kPolygonSelect);
        return;
    case kTextOptionTemplate: BuildTextControls(); return;
    default: return;
    }
}

// Serves as both build and refresh. A non-null brushGrid_ means the page is already laid out, so a
// repeated call only brings the grid and slider up to date with the current tool.
void ToolOptionPage::BuildBrushControls()
{
    if (brushGrid_ != nullptr) {
        // Asked again: the preset of the tool's brush and the slider's value.
        brushGrid_->SyncBrushGrid(true);
        // The retouch page has the preset grid but no slider, so there is nothing to refresh on
        // it.
        if (pageTemplate_ != kRetouchOptionTemplate && firstSlider_.m_hWnd != nullptr)
            firstSlider_.RefreshFromOwner();
        return;
    }
    auto* grid = new (std::nothrow) BrushPresetGrid(owner_);
    if (grid == nullptr)
        return;
    // The window owns the grid from here on (a failed creation deleted it).
    if (!grid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5}, this, 0))
        return;
    // Stored only once creation has succeeded. After a failure the member stays null, and a later
    // call tries the build again instead of using a deleted grid.
    brushGrid_ = grid;
    // The order matters: FitToCells makes the cells and grows the window from its initial 5 by 5,
    // SyncBrushGrid needs those cells to mark a preset, and the bottom edge read below is right
    // only after the resize.
    brushGrid_->FitToCells();
    brushGrid_->SyncBrushGrid(false);
    brushGrid_->ShowWindow(SW_SHOW);
    int y = ControlRect(brushGrid_).bottom;
    if (pageTemplate_ == kBrushOptionTemplate) {
        if (!AttachSlider(firstSlider_, optionitem::kOpacitySlider, 5, 100, kSliderTrackPlain))
            return;
    } else if (pageTemplate_ == kSmudgeOptionTemplate) {
        if (!AttachSlider(firstSlider_, optionitem::kStrengthSlider, 5, 100, kSliderTrackCoolToWarm))
            return;
    } else {
        // The retouch page ends here, with the grid as its only control.
        return;
    }
    y = PlaceControl(&firstSlider_, y, kOptionPageWidth, 1);
    if (AttachPlate(firstPlate_, optionitem::kFirstPlate))
        PlaceControl(&firstPlate_, y, kOptionPageWidth, 1);
}

void ToolOptionPage::BuildWandControls()
{
    // The tolerance runs backwards: 64 at the left end, 0 at the right.
    int y = 2;
    // Each step moves y on only when its control was attached, so a missing slider or plate lets
    // the later ones move up. The first slider and plate show the tolerance, the second pair the
    // feather.
    if (AttachSlider(firstSlider_, optionitem::kToleranceSlider, 64, 0, kSliderTrackGreyToColour))
        y = PlaceControl(&firstSlider_, y, kOptionPageWidth, 1);
    if (AttachPlate(firstPlate_, optionitem::kFirstPlate))
        y = PlaceControl(&firstPlate_, y, kOptionPageWidth, 1);
    if (AttachSlider(secondSlider_, optionitem::kFeatherSlider, 0, 100, kSliderTrackDarkToLight))
        y = PlaceControl(&secondSlider_, y, kOptionPageWidth, 1);
    if (AttachPlate(secondPlate_, optionitem::kSecondPlate))
        PlaceControl(&secondPlate_, y, kOptionPageWidth, 1);
}

// The two source buttons stay where the template puts them, and the tolerance slider and plate are
// stacked below. If either button is missing, the build stops before the slider.
void ToolOptionPage::BuildFillControls()
{
    buttonGroup_.RemoveAll();
    for (CCustomCheckButton* button : {&colourFill_, &patternFill_}) {
        const int id = button == &colourFill_ ? optionitem::kColourFill : optionitem::kPatternFill;
        if (button->m_hWnd != nullptr)
            button->DetachFromControl();
        // The buttons are subclassed directly here instead of through AttachCheck, so their icon
        // has to be loaded as a separate step once they have a window.
        if (!button->SubclassDlgItem(static_cast<UINT>(id), this))
            return;
        button->SetGroup(nullptr);
        button->SetGroup(&buttonGroup_);
        button->LoadIconBitmap();
    }
    int y = ControlRect(&patternFill_).bottom;
    if (AttachSlider(firstSlider_, optionitem::kToleranceSlider, 64, 0, kSliderTrackGreyToColour))
        y = PlaceControl(&firstSlider_, y, kOptionPageWidth, 1);
    if (AttachPlate(firstPlate_, optionitem::kFirstPlate))
        PlaceControl(&firstPlate_, y, kOptionPageWidth, 1);
    // Any source but 0 counts as a pattern fill, for which the tolerance controls are hidden.
    // OnCommand keeps the same rule when the user switches: it sets 2 and hides them, or sets 0
    // and shows them.
    if (owner_ != nullptr && owner_->GetFillSource() != 0) {
        patternFill_.SetState(ButtonState::Selected);
        firstSlider_.ShowWindow(SW_HIDE);
        firstPlate_.ShowWindow(SW_HIDE);
    } else {
        colourFill_.SetState(ButtonState::Selected);
    }
}

// Lays out a pair of tool buttons with the feather slider below, then makes one tool of the pair
// current. Building the page therefore changes the controller's tool. firstTool must be the first
// id of a grid group, because it is also the key for the lookup in the grid.
void ToolOptionPage::BuildSelectionControls(int firstId, int32_t firstTool, int secondId)
{
    CCustomCheckButton* first = CheckButton(firstId);
    CCustomCheckButton* second = CheckButton(secondId);
    buttonGroup_.RemoveAll();
    if (!AttachCheck(*first, firstId, &buttonGroup_))
        return;
    MoveControl(first, 2, 2);
    // Read after the move, since the second button is set against this right edge: a first button
    // 24 wide at x 2 ends at 26, and the second starts there.
    const RECT firstRect = ControlRect(first);
    if (AttachCheck(*second, secondId, &buttonGroup_))
        MoveControl(second, firstRect.right, 2);
    int y = firstRect.bottom;
    if (AttachSlider(firstSlider_, optionitem::kFeatherSlider, 0, 100, kSliderTrackDarkToLight))
        y = PlaceControl(&firstSlider_, y, kOptionPageWidth, 1);
    // The page has one plate object in use, but it is attached to the template's second plate
    // item, the one that goes with the feather slider on the wand page as well.
    if (AttachPlate(firstPlate_, optionitem::kSecondPlate))
        PlaceControl(&firstPlate_, y, kOptionPageWidth, 1);
    // The grid remembers which tool of the group was used last. If its rectangle cell holds 8194,
    // the ellipse tool is selected and the second button lights up; without a grid the first tool
    // is taken.
    const int32_t tool = grid_ != nullptr ? grid_->GetVariantToolId(firstTool) : firstTool;
    if (owner_ != nullptr)
        owner_->SelectPanelTool(tool);
    (tool == firstTool ? first : second)->SetState(ButtonState::Selected);
}

// The controller switches tools before the slider refreshes, so that the slider reads its value
// with the new tool in place. Storing the id in the grid lets BuildSelectionControls open with the
// same tool next time.
void ToolOptionPage::ChooseSelectionTool(int32_t toolId)
{
    if (owner_ != nullptr)
        owner_->SelectPanelTool(toolId);
    if (grid_ != nullptr)
        grid_->SetVariantToolId(toolId);
    if (firstSlider_.m_hWnd != nullptr)
        firstSlider_.RefreshFromOwner();
}

// Acts on the control id in the low word and then passes the command to the base in every case,
// handled or not. The text commands work on the image window that is active at the time of the
// click.
BOOL ToolOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    ImageWindowRecord* window = GetActiveImageWindow();
    switch (id) {
    // A pattern fill has no use for the tolerance here, so its slider and plate are hidden but
    // stay attached, ready for colour fill to show them again.
    case optionitem::kPatternFill:
        if (owner_ != nullptr)
            owner_->SetFillSource(2);
        if (firstSlider_.m_hWnd != nullptr)
            firstSlider_.ShowWindow(SW_HIDE);
        if (firstPlate_.m_hWnd != nullptr)
            firstPlate_.ShowWindow(SW_HIDE);
        break;
    case optionitem::kColourFill:
        if (owner_ != nullptr)
            owner_->SetFillSource(0);
        if (grid_ != nullptr)
            grid_->SetVariantToolId(kPatternFillTool);
        if (firstSlider_.m_hWnd != nullptr)
            firstSlider_.ShowWindow(SW_SHOW);
        if (firstPlate_.m_hWnd != nullptr)
            firstPlate_.ShowWindow(SW_SHOW);
        break;
    // The alignment codes 1, 2 and 3 stand for left, centre and right, and UpdateTextControls
    // reads them back in the same way.
    case optionitem::kAlignLeft: textlayer::SetTextAlignment(window, 1, 1); break;
    case optionitem::kAlignCentre: textlayer::SetTextAlignment(window, 2, 1); break;
    case optionitem::kAlignRight: textlayer::SetTextAlignment(window, 3, 1); break;
    // The three style commands flip the value read from the text, not the button's state: 0
    // becomes 1 and anything else becomes 0. A button that lags behind the text until the next
    // timer tick cannot turn the style the wrong way.
    case optionitem::kBold: textlayer::SetTextBold(window, textlayer::GetTextBold(window) == 0 ? 1 : 0, 1); break;
    case optionitem::kItalic:
        textlayer::SetTextItalic(window, textlayer::GetTextItalic(window) == 0 ? 1 : 0, 1);
        break;
    case optionitem::kUnderline:
        textlayer::SetTextUnderline(window, textlayer::GetTextUnderline(window) == 0 ? 1 : 0, 1);
        break;
    case optionitem::kLasso: ChooseSelectionTool(kLassoTool); break;
    case optionitem::kPolygonSelect: ChooseSelectionTool(kPolygonSelectTool); break;
    case optionitem::kRectangleSelect: ChooseSelectionTool(kRectangleSelectTool); break;
    case optionitem::kEllipseSelect: ChooseSelectionTool(kEllipseSelectTool); break;
    default: break;
    }
    return PanelArtForm::OnCommand(wParam, lParam);
}

// The timer carries the template id, so other timer ids are ignored.
void ToolOptionPage::OnTimer(UINT_PTR id)
{
    if (id == static_cast<UINT_PTR>(pageTemplate_) && pageTemplate_ == kTextOptionTemplate)
        UpdateTextControls();
}

// Keyboard messages are offered to the top-level frame first, so that its shortcuts keep working
// while a control on the page has the focus. A message the frame takes stops here; the rest go the
// usual way.
BOOL ToolOptionPage::PreTranslateMessage(MSG* msg)
{
    if (msg != nullptr && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        if (CFrameWnd* frame = GetTopLevelFrame(); frame != nullptr && frame->PreTranslateMessage(msg))
            return TRUE;
    return PanelArtForm::PreTranslateMessage(msg);
}

// Calls CWnd directly and so passes over any handling of the press in PanelArtForm.
void ToolOptionPage::OnLButtonDown(UINT flags, CPoint point) { CWnd::OnLButtonDown(flags, point); }

// ---- The text page ----------------------------------------------------------------------------

void ToolOptionPage::BuildTextControls()
{
    // With nothing chosen the lists show strings 136 and 137.
    if (fontList_.m_hWnd == nullptr)
        fontList_.AutoLoadWithPrompt(static_cast<UINT>(optionitem::kFontList), this, kTextPageNoFaceString);
    // Both lists are loaded only while they have no window, so building again keeps the lists and
    // what they show.
    if (sizeList_.m_hWnd == nullptr)
        sizeList_.AutoLoadWithPrompt(static_cast<UINT>(optionitem::kSizeList), this, kTextPageNoSizeString);
    fontList_.SetSizeList(&sizeList_);
    int y = ControlRect(&sizeList_).bottom;

    // The group is emptied before the three alignment buttons join it, so a rebuild does not enter
    // them twice.
    buttonGroup_.RemoveAll();
    int x = 0;
    for (CCustomCheckButton* button : {&alignLeft_, &alignCentre_, &alignRight_}) {
        const int id = button == &alignLeft_ ? optionitem::kAlignLeft
                     : button == &alignCentre_ ? optionitem::kAlignCentre
                                               : optionitem::kAlignRight;
        // A button that cannot be loaded is skipped without moving x on, and the next one takes
        // its place in the row.
        if (button->m_hWnd == nullptr && !button->AutoLoad(static_cast<UINT>(id), this))
            continue;
        button->SetGroup(nullptr);
        button->SetGroup(&buttonGroup_);
        MoveControl(button, x, y);
        x = ControlRect(button).right;
    }
    y = ControlRect(&alignLeft_).bottom;
    x = 0;
    for (CCustomToggleButton* toggle : {&bold_, &italic_, &underline_}) {
        const int id = toggle == &bold_ ? optionitem::kBold
                     : toggle == &italic_ ? optionitem::kItalic
                                          : optionitem::kUnderline;
        if (!AttachToggle(*toggle, id))
            continue;
        MoveControl(toggle, x, y);
        x = ControlRect(toggle).right;
    }
    // Fills in the style at once, so the page does not show empty lists until the first timer
    // tick.
    UpdateTextControls();
}

// The text layer takes face and size together, so the size comes from the other list. While no
// size is chosen there, nothing is applied. followingStyle_ is set when UpdateTextControls moves
// the lists, and the call then returns before touching the text.
void ToolOptionPage::ApplyFontName(const CString& face)
{
    if (followingStyle_)
        return;
    const int size = sizeList_.GetSelectedSize();
    if (size != 0)
        textlayer::SetTextFont(GetActiveImageWindow(), DynString(face.c_str()), static_cast<int16_t>(size), 1);
}

// The counterpart of ApplyFontName: the face comes from the font list, and without a chosen face
// the size is not applied.
void ToolOptionPage::ApplyFontSize(int size)
{
    if (followingStyle_)
        return;
    CString face;
    if (fontList_.GetSelectedText(face))
        textlayer::SetTextFont(GetActiveImageWindow(), DynString(face.c_str()), static_cast<int16_t>(size), 1);
}

// Runs once at the build and then on every timer tick, so each control is compared with the text
// first and changed only when it differs. A missing font, an empty face name or a null text all
// lead to the "no face" string.
void ToolOptionPage::UpdateTextControls()
{
    ImageWindowRecord* window = GetActiveImageWindow();
    DynString face;
    int16_t points = 0;
    CString name;
    if (textlayer::GetTextFont(window, &face, &points) == 0 || face.IsEmpty() || face.Text() == nullptr)
        name = PanelString(kTextPageNoFaceString);
    else
        name = face.Text();
    // A classic face the screen lacks (the default Times New Roman) shows as
    // the family it is drawn with, so that its sizes are offered.
    const auto listed = [this](const std::string& text) {
        const std::vector<std::string>& items = fontList_.Items();
        return std::find(items.begin(), items.end(), text) != items.end();
    };
    if (!listed(name.str())) {
        // The probe starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
        // always ends in a null. The mapped family replaces the name only if the list offers it;
        // otherwise the original name goes on and the list ends up with no selection.
        LOGFONT probe{};
        std::strncpy(probe.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        const std::string drawn = vl::platform::gdi::MappedFamily(probe);
        if (listed(drawn))
            name = drawn.c_str();
    }

    // The lists only follow the style here: nothing is applied back.
    followingStyle_ = true;
    CString shown;
    // Read from left to right: nothing happens if the list already shows the name; otherwise
    // SelectString tries it, and a negative result clears the selection unless it is already -1.
    // The qualified call goes past the overriding SelectItem of CToolFontDropDown, which would
    // report back to the page.
    if (fontList_.m_hWnd != nullptr && (!fontList_.GetSelectedText(shown) || shown != name) &&
        fontList_.SelectString(name.c_str()) < 0 && fontList_.SelectedItem() != -1)
        fontList_.CRemoteControlDropDownList::SelectItem(-1); // a face the screen lacks, or none
    char sizeText[32];
    if (points != 0)
        std::snprintf(sizeText, sizeof sizeText, "%d", points);
    else
        std::snprintf(sizeText, sizeof sizeText, "%s", PanelString(kTextPageNoSizeString).c_str());
    // Differs from the font list in one point: the selection is cleared only when the text has no
    // size. With a size of 13 that the list does not offer, SelectString fails but points is not
    // 0, so the previous selection stays.
    if (sizeList_.m_hWnd != nullptr && (!sizeList_.GetSelectedText(shown) || shown != sizeText) &&
        sizeList_.SelectString(sizeText) < 0 && points == 0 && sizeList_.SelectedItem() != -1)
        sizeList_.CRemoteControlDropDownList::SelectItem(-1); // no size: the list shows string 137
    followingStyle_ = false;

    const int alignment = textlayer::GetTextAlignment(window);
    // Every value other than 1 and 2 lights the right-hand button, not just 3.
    CCustomCheckButton* aligned = alignment == 1 ? &alignLeft_ : alignment == 2 ? &alignCentre_ : &alignRight_;
    if (aligned->m_hWnd != nullptr && aligned->State() != ButtonState::Selected)
        aligned->SetState(ButtonState::Selected);

    const struct {
        CCustomToggleButton* toggle;
        int on;
    } styles[] = {{&bold_, textlayer::GetTextBold(window)},
                  {&italic_, textlayer::GetTextItalic(window)},
                  {&underline_, textlayer::GetTextUnderline(window)}};
    for (const auto& style : styles) {
        // A toggle under the pointer keeps its hover picture; otherwise each tick would wipe the
        // highlight. It takes the text's style on the first tick after the hover state ends.
        if (style.toggle->m_hWnd == nullptr || style.toggle->State() == ButtonState::Hover)
            continue;
        // SetState redraws only a state that changes.
        style.toggle->SetState(style.on != 0 ? ButtonState::Selected : ButtonState::Up);
    }
}

// ---- Making the pages ------------------------------------------------------------------------

ToolOptionPage* MakeToolOptionPage(int32_t templateId, EnhancePageController* owner, MainToolGrid* grid)
{
    // Shape, line and zoom pages have classes of their own, while every other id gets the general
    // page, whose BuildControls picks the controls. The page returned has no window yet, so the
    // caller still has to call Create; the result is null when memory runs out.
    switch (templateId) {
    case kShapeOptionTemplate: return new (std::nothrow) ShapeOptionPage(owner, grid);
    case kLineOptionTemplate: return new (std::nothrow) LineOptionPage(owner, grid);
    case kZoomOptionTemplate: return new (std::nothrow) ZoomOptionPage(owner, grid);
    default: return new (std::nothrow) ToolOptionPage(static_cast<UINT>(templateId), owner, grid);
    }
}
