// The shape and line tools' option pages. The width and side-count edits
// take a value as it is typed: the framework's data exchange checks it and
// reports a value out of range with its own message; a refused value keeps
// the tool's setting.
#include <algorithm>
#include <cstdio>

#include "panel/EnhancePageController.h"
#include "panel/ToolGridPane.h"
#include "panel/ToolOptionPage.h"
#include "platform/framework/DataExchange.h"
#include "platform/win/User.h"
#include "tools/EditingTool.h"
#include "tools/ShapeTools.h"
#include "tools/ToolOptionAccess.h"
#include "tools/ToolRegistry.h"

namespace {

// The fill buttons in ShapeOptionPage::OnCommand test the current id against the span from
// kRectangleTool to kPolylineShapeTool, so 4608 has to stay the lowest of these ids and 4720 the
// highest.
constexpr int32_t kRectangleTool = 4608;
constexpr int32_t kEllipseTool = 4640;
constexpr int32_t kPolygonShapeTool = 4656;
constexpr int32_t kLineTool = 4672;
constexpr int32_t kPolylineShapeTool = 4720;
// The plates beside the edits: left-aligned on one line, 20 pixels wide.
constexpr int16_t kEditPlateFormat = 36;
constexpr int kEditPlateWidth = 20;
constexpr int kEditPlateGap = 2;

// Shared by the shape and line pages: set while an edit's value is being
// taken over (the range message moves the focus, which must not start a
// second exchange), and after a value was refused, so that leaving the box
// tries it again.
bool g_editBusy = false;
// Every exchange sets this anew, so a value that is taken clears an earlier refusal, on whichever
// of the two pages it happened.
bool g_editRejected = false;

// The line tool is left out on purpose of the callers: it has a width, but the fill styles are
// shown for these four alone.
bool IsShapeTool(int32_t id)
{
    return id == kRectangleTool || id == kEllipseTool || id == kPolygonShapeTool || id == kPolylineShapeTool;
}

// A dynamic_cast of null gives null, so callers may pass CurrentTool() or a registry lookup
// untested and check just the result.
ShapeToolBase* ShapeTool(EditingTool* tool) { return dynamic_cast<ShapeToolBase*>(tool); }

ShapeToolAccess* LineWidthOf(EditingTool* tool) { return dynamic_cast<ShapeToolAccess*>(tool); }

// Looks the polygon up in the registry rather than taking the current tool, so the sides box can
// be filled while another shape is chosen.
PolygonTool* RegisteredPolygon()
{
    ToolRegistry* registry = GetToolRegistry();
    return registry != nullptr ? dynamic_cast<PolygonTool*>(registry->FindTool(kPolygonShapeTool)) : nullptr;
}

void ShowNumber(CWnd& edit, int value)
{
    if (edit.m_hWnd == nullptr)
        return;
    // The longest int, -2147483648, takes 11 characters and the closing zero, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // The page's own writing is no typing: its change notice takes nothing.
    const bool busy = g_editBusy;
    g_editBusy = true;
    edit.SetWindowText(text);
    // The former state comes back rather than plain false: a number written during an exchange
    // must not end that exchange's protection.
    g_editBusy = busy;
}

// Whether an edit notification asks for the value to be taken over: a
// kill-focus on an empty box or after a refusal, a change while the box
// holds text; never while a value is being taken over.
bool EditWantsExchange(CWnd& edit, int code)
{
    if (g_editBusy || edit.m_hWnd == nullptr)
        return false;
    // Typing 7 sends a change with text in the box and is taken at once. Clearing the box sends a
    // change too, but an empty box waits until the focus leaves it.
    const bool empty = edit.GetWindowText().IsEmpty();
    if (code == EN_KILLFOCUS)
        return empty || g_editRejected;
    if (code == EN_CHANGE)
        return !empty;
    return false;
}

// Runs the page's data exchange; true when the values were taken.
bool TakeEditValues(CWnd& page)
{
    g_editBusy = true;
    // UpdateData(TRUE) runs the page's DoDataExchange, which copies the boxes into the page's
    // members. The caller passes a member on to the tool only after this succeeds.
    const bool taken = page.UpdateData(TRUE) != FALSE;
    g_editRejected = !taken;
    g_editBusy = false;
    return taken;
}

// A plate to the right of an edit: the edit's top and height, 20 wide.
void PlaceEditPlate(CWnd& page, CRemoteControlText& plate, int id, CWnd& edit)
{
    // A plate still attached from an earlier build is let go first, so that the subclassing below
    // starts from a free object.
    if (plate.m_hWnd != nullptr)
        plate.DetachFromControl();
    if (!plate.SubclassDlgItem(static_cast<UINT>(id), &page))
        return;
    RECT rect{};
    edit.GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    page.ScreenToClient(&rect);
    // An edit whose client rectangle ends at x 40 and runs from y 60 to 80 gets its plate at (42,
    // 60), 20 wide and 20 high.
    plate.SetWindowPos(nullptr, rect.right + kEditPlateGap, rect.top, kEditPlateWidth, rect.bottom - rect.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    plate.InitializeText();
    // InitializeText fits the plate to its text: the plate keeps its place.
    plate.SetWindowPos(nullptr, rect.right + kEditPlateGap, rect.top, kEditPlateWidth, rect.bottom - rect.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    plate.SetTextFormat(kEditPlateFormat);
    plate.SetTransparent(true);
    plate.ShowWindow(SW_SHOW);
}

// An edit that is already attached counts as success, so a page can be built again without
// subclassing the same control twice.
bool AttachEdit(CWnd& page, CRemoteEdit& edit, int id)
{
    if (edit.m_hWnd != nullptr)
        return true;
    return edit.SubclassDlgItem(static_cast<UINT>(id), &page) != FALSE;
}

} // namespace

// ---- Shapes ---------------------------------------------------------------------------------

ShapeOptionPage::ShapeOptionPage(EnhancePageController* owner, MainToolGrid* grid)
    : ToolOptionPage(static_cast<UINT>(kShapeOptionTemplate), owner, grid)
{
}

void ShapeOptionPage::BuildControls()
{
    if (GetToolRegistry() == nullptr || m_hWnd == nullptr)
        return;
    // While this flag is set, DoDataExchange leaves both edits alone, since they may not be
    // attached or filled yet. It is cleared on the last line; a return added in between would keep
    // the boxes from ever being taken.
    pageFlags_ |= kBuildingShapes;
    // The shapes in a row at the top, the fill styles below them.
    const struct {
        CCustomCheckButton* button;
        int id;
        CheckButtonGroup* group;
    } rows[2][4] = {{{&rectangle_, optionitem::kRectangleShape, &buttonGroup_},
                     {&ellipse_, optionitem::kEllipseShape, &buttonGroup_},
                     {&polygon_, optionitem::kPolygonShape, &buttonGroup_},
                     {&polyline_, optionitem::kPolylineShape, &buttonGroup_}},
                    {{&fillAndStroke_, optionitem::kFillAndStroke, &fillGroup_},
                     {&strokeOnly_, optionitem::kStrokeOnly, &fillGroup_},
                     {&fillOnly_, optionitem::kFillOnly, &fillGroup_},
                     {nullptr, 0, nullptr}}};
    // y carries the top of the next control down the page. Button bottoms at 30, 32 and 30 make
    // the next row start at 32, the lowest of them.
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        int bottom = y;
        for (const auto& cell : row) {
            // The padding cell and a button that could not be attached take no room: x stays, and
            // the next button closes up.
            if (cell.button == nullptr || !AttachCheck(*cell.button, cell.id, cell.group))
                continue;
            bottom = std::max(bottom, MoveControl(cell.button, x, y));
            x = ControlRect(cell.button).right;
        }
        y = bottom;
    }

    EditingTool* current = CurrentTool();
    if (AttachEdit(*this, widthEdit_, optionitem::kWidthEdit)) {
        ShapeToolAccess* width = LineWidthOf(current);
        ShowNumber(widthEdit_, width != nullptr ? width->GetLineWidth() : 0);
        y = MoveControl(&widthEdit_, 0, y);
        PlaceEditPlate(*this, widthPlate_, optionitem::kWidthPlate, widthEdit_);
    }
    if (AttachEdit(*this, sidesEdit_, optionitem::kSidesEdit)) {
        PolygonTool* polygon = RegisteredPolygon();
        ShowNumber(sidesEdit_, polygon != nullptr ? polygon->GetSides() : 0);
        y = MoveControl(&sidesEdit_, 0, y);
        PlaceEditPlate(*this, sidesPlate_, optionitem::kSidesPlate, sidesEdit_);
    }
    ToolRegistry* registry = GetToolRegistry();
    const struct {
        CCustomCheckButton* check;
        int id;
        int32_t tool;
    } checks[] = {{&squareCheck_, optionitem::kSquareCheck, kRectangleTool},
                  {&circleCheck_, optionitem::kCircleCheck, kEllipseTool}};
    for (const auto& item : checks) {
        if (!AttachCheck(*item.check, item.id, nullptr))
            continue;
        y = MoveControl(item.check, 0, y);
        // Each check starts with its own tool's mode, read from the registry, whether or not that
        // tool is the current one. The registry was tested for null at the top.
        ShapeToolBase* tool = ShapeTool(registry->FindTool(item.tool));
        if (tool != nullptr && tool->GetHelperMode() != 0)
            item.check->SetState(ButtonState::Selected);
    }

    // The grid keeps the shape that ChooseShapeTool stored in it; without a grid the page starts
    // with the rectangle.
    const int32_t tool = grid_ != nullptr ? grid_->GetVariantToolId(kRectangleTool) : kRectangleTool;
    // The tool is switched before UpdateShapeControls runs, because that method shows and fills
    // the controls by the current tool.
    if (owner_ != nullptr)
        owner_->SelectPanelTool(tool);
    switch (tool) {
    case kRectangleTool: rectangle_.SetState(ButtonState::Selected); break;
    case kEllipseTool: ellipse_.SetState(ButtonState::Selected); break;
    case kPolygonShapeTool: polygon_.SetState(ButtonState::Selected); break;
    case kPolylineShapeTool: polyline_.SetState(ButtonState::Selected); break;
    default: break;
    }
    UpdateShapeControls();
    pageFlags_ &= static_cast<uint16_t>(~kBuildingShapes);
}

// Fits the page to the current tool: controls that do not apply to it are hidden, the others are
// shown with the tool's own values. It changes no tool, so it can be called after any switch.
void ShapeOptionPage::UpdateShapeControls()
{
    EditingTool* current = CurrentTool();
    const int32_t id = current != nullptr ? current->GetToolId() : 0;
    ShapeToolBase* shape = ShapeTool(current);

    const bool filled = IsShapeTool(id);
    // -1 equals no fill style, so without a shape tool no fill button is shown as chosen.
    const int32_t style = filled && shape != nullptr ? shape->GetDrawStyle() : -1;
    const struct {
        CCustomCheckButton* button;
        int32_t style;
    } fills[] = {{&fillAndStroke_, 1}, {&strokeOnly_, 0}, {&fillOnly_, 2}};
    for (const auto& fill : fills) {
        if (fill.button->m_hWnd == nullptr)
            continue;
        if (!filled) {
            fill.button->ShowWindow(SW_HIDE);
            continue;
        }
        fill.button->ShowWindow(SW_SHOW);
        if (fill.style != style)
            fill.button->SetState(ButtonState::Up);
    }
    // The chosen button is pressed in a second pass, after the others are up. With style 2 the
    // first pass raises fillAndStroke_ and strokeOnly_, and this one then selects fillOnly_.
    for (const auto& fill : fills)
        if (filled && fill.style == style && fill.button->m_hWnd != nullptr)
            fill.button->SetState(ButtonState::Selected);

    const struct {
        CCustomCheckButton* check;
        int32_t tool;
    } checks[] = {{&squareCheck_, kRectangleTool}, {&circleCheck_, kEllipseTool}};
    for (const auto& item : checks) {
        if (item.check->m_hWnd == nullptr)
            continue;
        if (id != item.tool) {
            item.check->ShowWindow(SW_HIDE);
            continue;
        }
        item.check->ShowWindow(SW_SHOW);
        const bool on = shape != nullptr && shape->GetHelperMode() != 0;
        if (on != (item.check->State() == ButtonState::Selected))
            item.check->SetState(on ? ButtonState::Selected : ButtonState::Up);
    }

    // The line tool shares the width box with the shapes although it has no fill styles.
    const bool widthShown = filled || id == kLineTool;
    ShapeToolAccess* width = LineWidthOf(current);
    if (widthEdit_.m_hWnd != nullptr) {
        // A hidden box is not rewritten; it keeps its last number until a tool that uses it is
        // current again.
        if (widthShown)
            ShowNumber(widthEdit_, width != nullptr ? width->GetLineWidth() : 0);
        widthEdit_.ShowWindow(widthShown ? SW_SHOW : SW_HIDE);
    }
    if (widthPlate_.m_hWnd != nullptr)
        widthPlate_.ShowWindow(widthShown ? SW_SHOW : SW_HIDE);

    const bool sidesShown = id == kPolygonShapeTool;
    if (sidesEdit_.m_hWnd != nullptr) {
        if (sidesShown) {
            auto* polygon = dynamic_cast<PolygonTool*>(current);
            ShowNumber(sidesEdit_, polygon != nullptr ? polygon->GetSides() : 0);
        }
        sidesEdit_.ShowWindow(sidesShown ? SW_SHOW : SW_HIDE);
    }
    if (sidesPlate_.m_hWnd != nullptr)
        sidesPlate_.ShowWindow(sidesShown ? SW_SHOW : SW_HIDE);
}

// The order matters: the panel takes the tool first, the grid remembers it for the next build, and
// the refresh then reads the tool now current.
void ShapeOptionPage::ChooseShapeTool(int32_t toolId)
{
    if (owner_ != nullptr)
        owner_->SelectPanelTool(toolId);
    if (grid_ != nullptr)
        grid_->SetVariantToolId(toolId);
    UpdateShapeControls();
}

void ShapeOptionPage::DoDataExchange(CDataExchange* dx)
{
    ToolOptionPage::DoDataExchange(dx);
    if ((pageFlags_ & kBuildingShapes) != 0)
        return;
    // Both boxes are exchanged whichever one was edited, so a number out of range in one also
    // holds back the other.
    DDX_Text(dx, optionitem::kSidesEdit, sides_);
    DDV_MinMaxInt(dx, sides_, 3, 9);
    DDX_Text(dx, optionitem::kWidthEdit, width_);
    DDV_MinMaxInt(dx, width_, 1, 9);
}

BOOL ShapeOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    EditingTool* current = CurrentTool();
    const int32_t currentId = current != nullptr ? current->GetToolId() : 0;
    ShapeToolBase* shape = ShapeTool(current);
    switch (id) {
    case optionitem::kRectangleShape: ChooseShapeTool(kRectangleTool); break;
    case optionitem::kEllipseShape: ChooseShapeTool(kEllipseTool); break;
    case optionitem::kPolygonShape: ChooseShapeTool(kPolygonShapeTool); break;
    case optionitem::kPolylineShape: ChooseShapeTool(kPolylineShapeTool); break;
    case optionitem::kLineTool:
        if (owner_ != nullptr)
            owner_->SelectPanelTool(kLineTool);
        UpdateShapeControls();
        break;
    case optionitem::kSquareCheck:
    case optionitem::kCircleCheck:
        // A check acts on its own tool alone: the square check does nothing while the ellipse is
        // current. The new mode is the opposite of the tool's present one and does not depend on
        // how the button looks.
        if (shape != nullptr && currentId == (id == optionitem::kSquareCheck ? kRectangleTool : kEllipseTool))
            shape->SetConstrained(shape->GetHelperMode() == 0 ? 1 : 0);
        break;
    case optionitem::kFillAndStroke:
    case optionitem::kStrokeOnly:
    case optionitem::kFillOnly:
        // The modes 1, 0 and 2 sent here are the same numbers that UpdateShapeControls compares
        // with GetDrawStyle, so the two tables must change together.
        if (shape != nullptr && currentId >= kRectangleTool && currentId <= kPolylineShapeTool)
            shape->SetFillMode(id == optionitem::kFillAndStroke ? 1 : id == optionitem::kStrokeOnly ? 0 : 2);
        break;
    case optionitem::kWidthEdit:
        // The order of the tests counts: the exchange, which may show a message, runs only when
        // the notice asks for it, and width_ is passed on only after the exchange took it. By then
        // it lies within 1 to 9 and fits int16_t.
        if (EditWantsExchange(widthEdit_, code) && TakeEditValues(*this))
            if (ShapeToolAccess* width = LineWidthOf(current))
                width->SetLineWidth(static_cast<int16_t>(width_));
        break;
    case optionitem::kSidesEdit:
        // The tool is tested first, so a notice from the sides box starts no exchange while
        // another tool is current.
        if (currentId == kPolygonShapeTool && EditWantsExchange(sidesEdit_, code) && TakeEditValues(*this))
            if (auto* polygon = dynamic_cast<PolygonTool*>(current))
                polygon->SetSideCount(static_cast<int16_t>(sides_));
        break;
    default: break;
    }
    return ToolOptionPage::OnCommand(wParam, lParam);
}

// ---- Lines ----------------------------------------------------------------------------------

LineOptionPage::LineOptionPage(EnhancePageController* owner, MainToolGrid* grid)
    : ToolOptionPage(static_cast<UINT>(kLineOptionTemplate), owner, grid)
{
}

void LineOptionPage::BuildControls()
{
    if (GetToolRegistry() == nullptr || m_hWnd == nullptr)
        return;
    if (!AttachEdit(*this, widthEdit_, optionitem::kWidthEdit))
        return;
    MoveControl(&widthEdit_, 2, 2);
    // The plate is measured from the edit's window, so the edit has to be in its final place
    // before this call.
    PlaceEditPlate(*this, widthPlate_, optionitem::kWidthPlate, widthEdit_);
    ShapeToolAccess* width = LineWidthOf(CurrentTool());
    // ShowNumber holds g_editBusy while it writes, so the change notice this causes does not come
    // back as a typed value.
    ShowNumber(widthEdit_, width != nullptr ? width->GetLineWidth() : 0);
}

void LineOptionPage::DoDataExchange(CDataExchange* dx)
{
    ToolOptionPage::DoDataExchange(dx);
    DDX_Text(dx, optionitem::kWidthEdit, width_);
    DDV_MinMaxInt(dx, width_, 1, 9);
}

// Takes a typed width over to the current tool as the shape page does. The command goes on to the
// base page in either case, also after a refusal.
BOOL LineOptionPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == optionitem::kWidthEdit && EditWantsExchange(widthEdit_, HIWORD(wParam)) &&
        TakeEditValues(*this))
        if (ShapeToolAccess* width = LineWidthOf(CurrentTool()))
            width->SetLineWidth(static_cast<int16_t>(width_));
    return ToolOptionPage::OnCommand(wParam, lParam);
}
