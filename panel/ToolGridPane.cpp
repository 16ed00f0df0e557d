/*
 * Draws a panel grid of bitmap cells, follows the pointer over it and passes the pressed cell to
 * the page controller; the tool grid and the brush preset grid build on the same base. CreateCells
 * fills the cells, then FitToCells takes the cell size from the first one's Up picture, so hit
 * testing finds nothing until both have run. A mouse point becomes a cell index through
 * HitTestCell, GetCellRect goes the other way, and OnCellChosen carries the choice to the page. A
 * timer notices when the pointer has left, and the tool grid also uses one to follow tools made
 * current elsewhere.
 */
#include "panel/ToolGridPane.h"

#include <algorithm>

#include "imaging/display/ScreenPalettes.h"
#include "panel/EnhancePageController.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/Module.h"
#include "platform/win/CommonControls.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"
#include "services/HelpContext.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ToolOptionAccess.h"
#include "tools/ToolRegistry.h"

namespace {

bool Loaded(const CBitmap& bitmap) { return bitmap.GetSafeHandle() != nullptr; }

// Drops the bitmap held before loading, so a failed load leaves the object empty and Loaded
// reports false for it.
bool LoadNamed(CBitmap& bitmap, const CString& name)
{
    bitmap.DeleteObject();
    HBITMAP loaded = AfxLoadResourceBitmap(name);
    return loaded != nullptr && bitmap.Attach(loaded);
}

// Gives 0 by 0 for a missing bitmap. FitToCells stores that as the cell size, and HitTestCell then
// answers -1 for every point.
SIZE BitmapSize(const CBitmap& bitmap)
{
    BITMAP info{};
    if (!Loaded(bitmap) || GetObject(static_cast<HBITMAP>(bitmap.GetSafeHandle()), sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

bool Contains(const RECT& rect, POINT point) { return PtInRect(&rect, point) != FALSE; }

// The tool ids the four group cells start with, and what each grid leaves
// in them when it goes: cells 1 (lasso), 2 (rectangle), 7 (bucket) and 12
// (shapes).
struct VariantIds {
    int32_t lasso = 8196;
    int32_t rectangle = 8193;
    int32_t bucket = 12289;
    int32_t shapes = 4608;
};

// One record shared by the whole process, so the variants chosen in one tool grid outlive it and
// are there for the next.
VariantIds& Variants()
{
    static VariantIds ids;
    return ids;
}

constexpr int16_t kLassoCell = 1;
constexpr int16_t kRectangleCell = 2;
constexpr int16_t kBucketCell = 7;
constexpr int16_t kShapesCell = 12;
constexpr int32_t kCropTool = 12800;
constexpr int16_t kCropEngineCode = 29;

} // namespace

// ---- Cells ---------------------------------------------------------------------------

BOOL GridCell::LoadCellBitmaps()
{
    // The Up picture alone decides the result. The other four may be missing, and their load
    // results are dropped.
    if (!LoadNamed(up, baseName + "U"))
        return FALSE;
    LoadNamed(down, baseName + "D");
    LoadNamed(selected, baseName + "F");
    LoadNamed(disabled, baseName + "X");
    LoadNamed(hover, baseName + "O");
    return TRUE;
}

void GridCell::DrawCell(HDC dc, const RECT& rect) const
{
    // With an engine palette the picture is made anew from the resource for this device context at
    // each draw, and deleted after the copy. The stored bitmaps then only tell which states have a
    // picture; without a palette they are drawn themselves.
    if (GetEnginePalette() != nullptr) {
        // States whose picture is missing show the Up picture.
        char suffix = 'U';
        switch (state) {
        case kCellDown: suffix = 'D'; break;
        case kCellSelected: suffix = Loaded(selected) ? 'F' : 'U'; break;
        case kCellHover: suffix = Loaded(hover) ? 'O' : 'U'; break;
        case kCellDisabled: suffix = Loaded(disabled) ? 'X' : 'U'; break;
        default: break;
        }
        CString name = baseName;
        name += suffix;
        HBITMAP art = CreateBitmapFromResource(dc, name);
        if (art == nullptr)
            return;
        CopyPanelBitmap(dc, art, rect);
        DeleteObject(art);
        return;
    }
    const CBitmap* use = &up;
    switch (state) {
    case kCellDown: use = &down; break;
    case kCellSelected: use = &selected; break;
    case kCellHover: use = &hover; break;
    case kCellDisabled: use = &disabled; break;
    default: break;
    }
    if (!Loaded(*use))
        use = &up;
    if (Loaded(*use))
        CopyPanelBitmap(dc, static_cast<HBITMAP>(use->GetSafeHandle()), rect);
}

// ---- The grid --------------------------------------------------------------------------

ToolGridPane::ToolGridPane(EnhancePageController* page) : page_(page) {}

ToolGridPane::~ToolGridPane()
{
    if (Tracking() && m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kGridHoverTimer);
}

// Null for an index out of range. Since -1 stands for no cell in selectedCell_ and hoverCell_,
// callers pass those straight in and test the result.
const GridCell* ToolGridPane::Cell(int index) const
{
    if (index < 0 || index >= static_cast<int>(cells_.size()))
        return nullptr;
    return cells_[static_cast<size_t>(index)].get();
}

void ToolGridPane::AddCell(const char* baseName, int32_t id, int32_t toolTipId)
{
    auto cell = std::make_unique<GridCell>();
    cell->baseName = baseName;
    cell->id = id;
    cell->toolTipId = toolTipId;
    // The result is ignored on purpose of position: a cell without pictures still takes its place,
    // so the indexes of the cells after it stay as the derived grids expect.
    cell->LoadCellBitmaps();
    cells_.push_back(std::move(cell));
    // cellCount_ mirrors the vector's size as a 16-bit number for the index arithmetic; whatever
    // adds cells must keep the two equal.
    cellCount_ = static_cast<int16_t>(cells_.size());
}

// Rows are rounded up and separated by one pixel, with no gap after the last. Seventeen cells in
// five columns give (17 + 4) / 5 = 4 rows; at a cell height of 24 the window is 4 * 25 - 1 = 99
// pixels high. It can be called again, because the CreateCells of both grids return at once when
// cells exist.
void ToolGridPane::FitToCells()
{
    CreateCells();
    if (!cells_.empty()) {
        const SIZE size = BitmapSize(cells_[0]->up);
        cellWidth_ = static_cast<int16_t>(size.cx);
        cellHeight_ = static_cast<int16_t>(size.cy);
    }
    const int rows = (cellCount_ + columns_ - 1) / columns_;
    if (m_hWnd != nullptr) {
        SetWindowPos(nullptr, 0, 0, columns_ * cellWidth_, std::max(0, rows * (cellHeight_ + 1) - 1),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EnableToolTips(TRUE);
    }
}

// The pixel row between two rows of cells counts as part of the upper one: at height 24, y = 24
// gives 24 / 25 = 0. An index past the last cell is clamped to it, while negative coordinates or
// an unmeasured grid give -1.
int16_t ToolGridPane::HitTestCell(int x, int y) const
{
    if (x < 0 || y < 0 || cellWidth_ <= 0 || cellCount_ <= 0)
        return -1;
    const int index = (y / (cellHeight_ + 1)) * columns_ + x / cellWidth_;
    return static_cast<int16_t>(std::min(index, cellCount_ - 1));
}

RECT ToolGridPane::GetCellRect(int16_t index) const
{
    const int16_t position = PositionOfCell(index);
    // A cell without a position gets an empty rectangle, which InvalidateCell ignores, so callers
    // need not test for -1 before invalidating.
    if (position < 0 || columns_ <= 0)
        return RECT{};
    const int row = position / columns_;
    const int column = position % columns_;
    RECT rect{};
    rect.left = column * cellWidth_;
    rect.right = rect.left + cellWidth_;
    rect.top = row * (cellHeight_ + 1);
    rect.bottom = rect.top + cellHeight_;
    return rect;
}

void ToolGridPane::InvalidateCell(const RECT& rect)
{
    if (m_hWnd != nullptr && !IsRectEmpty(&rect))
        InvalidateRect(&rect, TRUE);
}

bool ToolGridPane::CursorBlocked() const { return page_ != nullptr && page_->CursorBlocked(); }

// Selects from code what a press would select. The cell selected before keeps its state, so
// ClearSelection has to come first when there is one.
void ToolGridPane::SelectCell(int16_t index)
{
    if (index < 0 || index >= cellCount_)
        return;
    // The selection is stored before OnCellChosen runs, because an override may replace it: the
    // tool grid's colour cell hands it back to the tool's cell.
    selectedCell_ = index;
    selectedRect_ = GetCellRect(index);
    cells_[static_cast<size_t>(index)]->SetState(kCellSelected);
    InvalidateCell(selectedRect_);
    OnCellChosen(index);
}

void ToolGridPane::ClearSelection()
{
    if (Cell(selectedCell_) != nullptr) {
        cells_[static_cast<size_t>(selectedCell_)]->SetState(kCellUp);
        InvalidateCell(selectedRect_);
    }
    selectedCell_ = -1;
    hoverCell_ = -1;
}

// Also drops the tracking flag, so the next mouse move goes through BeginHover again.
void ToolGridPane::ClearHover()
{
    if (Cell(hoverCell_) != nullptr) {
        cells_[static_cast<size_t>(hoverCell_)]->SetState(kCellUp);
        InvalidateCell(hoverRect_);
    }
    flags_ &= static_cast<uint16_t>(~kTracking);
    hoverCell_ = -1;
}

void ToolGridPane::OnCellChosen(int16_t) {}

void ToolGridPane::BeginHover()
{
    flags_ |= kTracking;
    // The tracking rectangle is read once, in client coordinates, and kept; CheckPointerLeft
    // compares against it.
    if (IsRectEmpty(&trackRect_))
        GetClientRect(&trackRect_);
    // Mouse moves stop arriving once the pointer is outside the window, so leaving has to be
    // polled for.
    SetTimer(kGridHoverTimer, kGridTimerPeriodMs, nullptr);
    // Blocking happens at the start of the hover, so the CursorBlocked test in OnMouseMove already
    // sees it on the same move. EndHover lifts it.
    if (page_ != nullptr && PanelActiveViewKind() != 1)
        page_->BlockPanelCursor();
}

void ToolGridPane::EndHover()
{
    if (page_ != nullptr)
        page_->UnblockPanelCursor();
    flags_ &= static_cast<uint16_t>(~kTracking);
    ClearHover();
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kGridHoverTimer);
}

void ToolGridPane::CheckPointerLeft()
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    if (!Contains(trackRect_, cursor))
        EndHover();
}

void ToolGridPane::OnDraw(CDC* dc)
{
    HDC target = dc->GetSafeHdc();
    if (target == nullptr)
        return;
    for (int16_t i = 0; i < cellCount_; ++i)
        cells_[static_cast<size_t>(i)]->DrawCell(target, GetCellRect(i));
}

BOOL ToolGridPane::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    // The cells don't cover the one-pixel gaps between rows, so these show the colour filled in
    // here.
    FillPanelColour(dc->GetSafeHdc(), client, kGridBackground);
    return TRUE;
}

void ToolGridPane::OnMouseMove(UINT, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    if (!Tracking())
        BeginHover();
    if (CursorBlocked()) {
        SetCursorShape(kBlockedPanelCursor);
        return;
    }
    const int16_t cell = HitTestCell(point.x, point.y);
    // The selected cell is passed over, so hovering does not replace its Selected picture with the
    // Hover one.
    if (cell >= 0 && cell != hoverCell_ && cell != selectedCell_) {
        if (Cell(hoverCell_) != nullptr) {
            cells_[static_cast<size_t>(hoverCell_)]->SetState(kCellUp);
            InvalidateCell(hoverRect_);
        }
        hoverCell_ = cell;
        hoverRect_ = GetCellRect(cell);
        cells_[static_cast<size_t>(cell)]->SetState(kCellHover);
        InvalidateCell(hoverRect_);
    }
    Default();
}

void ToolGridPane::OnLButtonDown(UINT, CPoint point)
{
    if (CursorBlocked())
        return;
    const int16_t index = HitTestCell(point.x, point.y);
    if (index < 0)
        return;
    // With tracking off, the next move starts the hover afresh and decides again whether the
    // cursor is blocked.
    flags_ &= static_cast<uint16_t>(~kTracking);
    if (Cell(selectedCell_) != nullptr)
        cells_[static_cast<size_t>(selectedCell_)]->SetState(kCellUp);
    cells_[static_cast<size_t>(index)]->SetState(kCellDown);
    selectedCell_ = index;
    hoverCell_ = -1;
    // selectedRect_ still holds the old selection here; it is invalidated before and after the
    // change so that both cells repaint.
    InvalidateCell(selectedRect_);
    selectedRect_ = GetCellRect(index);
    InvalidateCell(selectedRect_);
    // The choice takes effect on the press.
    OnCellChosen(index);
}

// Only turns the pressed look into the selected one, since the choice was made on the press. After
// a press on the colour cell the selection is normally back on the tool's cell, so a release there
// matches nothing and the colour cell stays up.
void ToolGridPane::OnLButtonUp(UINT, CPoint point)
{
    if (CursorBlocked())
        return;
    const int16_t index = HitTestCell(point.x, point.y);
    if (index >= 0 && index == selectedCell_) {
        cells_[static_cast<size_t>(index)]->SetState(kCellSelected);
        InvalidateCell(selectedRect_);
    }
}

void ToolGridPane::OnTimer(UINT_PTR id)
{
    if (id == kGridHoverTimer)
        CheckPointerLeft();
}

BOOL ToolGridPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT) {
        auto* request = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        const bool named = header->idFrom != 0;
        // idFrom carries the tip id that OnToolHitTest put into uId. Given as a resource id
        // together with the module handle, it lets the tooltip control load the string itself.
        if (named) {
            request->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(header->idFrom));
            request->hinst = AfxGetResourceHandle();
        }
        if (result != nullptr)
            *result = named ? 1 : 0;
        return named ? TRUE : FALSE;
    }
    return CView::OnNotify(wParam, lParam, result);
}

INT_PTR ToolGridPane::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    const GridCell* cell = Cell(HitTestCell(point.x, point.y));
    // Cells with tip id 0, such as the brush presets, have no tip; -1 tells the framework so.
    if (cell == nullptr || cell->toolTipId == 0)
        return -1;
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(cell->toolTipId);
        info->rect = GetCellRect(HitTestCell(point.x, point.y));
        info->uFlags |= 0x40000010;
        // The callback value makes the tooltip ask for its text by TTN_NEEDTEXT, which OnNotify
        // answers.
        info->lpszText = const_cast<LPSTR>(LPSTR_TEXTCALLBACK);
    }
    return cell->toolTipId;
}

// MA_ACTIVATE keeps the click as well as activating, so the press that activates the panel also
// reaches the cells.
int ToolGridPane::OnMouseActivate(CWnd*, UINT, UINT) { return MA_ACTIVATE; }

// ---- The tools grid ----------------------------------------------------------------------

MainToolGrid::MainToolGrid(EnhancePageController* page) : ToolGridPane(page) { colorsLink_.owner = this; }

MainToolGrid::~MainToolGrid()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        KillTimer(kMainGridTimer);
    // Cell 12 is the highest of the four group cells, so this one test covers all of them. A grid
    // whose cells were never created leaves the stored ids alone.
    if (cellCount_ > kShapesCell) {
        VariantIds& ids = Variants();
        ids.lasso = cells_[kLassoCell]->id;
        ids.rectangle = cells_[kRectangleCell]->id;
        ids.bucket = cells_[kBucketCell]->id;
        ids.shapes = cells_[kShapesCell]->id;
    }
    // Deleting the scope and popping the help context go together, here as in OnMouseMove.
    if (helpScope_ != nullptr) {
        delete helpScope_;
        helpScope_ = nullptr;
        PopHelpContext();
    }
}

// Affects grids whose cells are created later. A grid that already has cells keeps its ids, and
// writes them back when it is destroyed.
void MainToolGrid::ResetVariantToolIds() { Variants() = VariantIds{}; }

BOOL MainToolGrid::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext* context)
{
    if (!ToolGridPane::Create(className, windowName, style, rect, parent, id, context))
        return FALSE;
    // This timer starts as soon as the window exists and runs whether or not the pointer is over
    // the grid, because a tool can change at any time.
    SetTimer(kMainGridTimer, kGridTimerPeriodMs, nullptr);
    return TRUE;
}

// The order of the table is fixed by the cell constants, by PositionOfCell and HitTestCell, and by
// the tips, whose ids count up with the index: the crop cell, index 4, gets kFirstToolTip + 4.
// Moving an entry means changing all of these.
void MainToolGrid::CreateCells()
{
    if (!cells_.empty())
        return;
    const VariantIds& ids = Variants();
    const struct {
        const char* base;
        int32_t id;
    } table[] = {
        {"zoom", 0x3100},   {"lasso", ids.lasso}, {"rectsel", ids.rectangle}, {"wand", 8197},
        {"crop", kCropTool}, {"paint", 4353},      {"spray", 4609},            {"bucket", ids.bucket},
        {"smudge", 6913},    {"clone", 7169},      {"clrpick", kColorCellId},  {"text", 13057},
        {"shapes", ids.shapes}, {"line", 4672},    {"eyedrop", 7172},          {"redeye", 7170},
        {"dust", 7171},
    };
    for (size_t i = 0; i < std::size(table); ++i)
        AddCell(table[i].base, table[i].id, kFirstToolTip + static_cast<int32_t>(i));
}

// Maps a cell index to its place in a five-column grid where the colour cell fills places 10, 11,
// 15 and 16. Index 11 goes to place 12 and index 13 to 14; index 14 then skips the lower half of
// the colour cell and goes to 17, and index 16 ends at 19. HitTestCell holds the reverse mapping,
// so the two must change together.
int16_t MainToolGrid::PositionOfCell(int16_t index) const
{
    if (index < 0 || index >= cellCount_)
        return -1;
    if (index < kColorCell)
        return index;
    if (index == kColorCell)
        return kColorCell; // its rectangle is its own; see GetCellRect
    if (index <= 13)
        return static_cast<int16_t>(index + 1);
    return static_cast<int16_t>(index + 3);
}

RECT MainToolGrid::GetCellRect(int16_t index) const
{
    if (index != kColorCell)
        return ToolGridPane::GetCellRect(index);
    // Columns 0 and 1 of rows 2 and 3, the row gap between them included.
    return RECT{0, 2 * cellHeight_ + 2, 2 * cellWidth_, 4 * cellHeight_ + 3};
}

int16_t MainToolGrid::HitTestCell(int x, int y) const
{
    // Used only to reject points that are outside or come before the cells are measured.
    const int16_t position = ToolGridPane::HitTestCell(x, y);
    if (position < 0)
        return -1;
    // The base clamps to the last cell; positions beyond it are mapped from
    // the unclamped value.
    const int raw = (y / (cellHeight_ + 1)) * columns_ + x / std::max<int>(1, cellWidth_);
    // Reverses PositionOfCell: raw place 12 becomes cell 11, and place 17 becomes cell 14. The
    // four places of the colour cell all give kColorCell.
    int cell = raw;
    if (raw == 10 || raw == 11 || raw == 15 || raw == 16)
        cell = kColorCell;
    else if (raw >= 12 && raw <= 14)
        cell = raw - 1;
    else if (raw >= 17)
        cell = raw - 3;
    return static_cast<int16_t>(std::min(cell, cellCount_ - 1));
}

// The variants of a group share one help id, so the help does not depend on which variant the cell
// holds. An unknown tool gives 0.
int32_t MainToolGrid::HelpIdForTool(int32_t toolId)
{
    switch (toolId) {
    case 0x3100: return 55552;
    case 8195:
    case 8196: return 55553;
    case 8193:
    case 8194: return 55554;
    case 8197: return 55555;
    case 12800: return 55556;
    case 4353: return 55557;
    case 4609: return 55558;
    case 0x3000:
    case 0x3001: return 55559;
    case 6913: return 55560;
    case 7169: return 55561;
    case 13057: return 55562;
    case 4608:
    case 4640:
    case 4656:
    case 4720: return 55563;
    case 4672: return 55564;
    case 7172: return 55565;
    case 7170: return 55566;
    case 7171: return 55567;
    case kColorCellId: return 55570;
    default: return 0;
    }
}

// Puts a variant into its group's cell, so that a later press on the cell picks that variant. The
// ids are listed singly because a range would not do: 4672, the line tool, lies between 4656 and
// 4720 but has a cell of its own. Ids outside the four groups are ignored.
void MainToolGrid::SetVariantToolId(int32_t toolId)
{
    int16_t cell = -1;
    switch (toolId) {
    case 4608:
    case 4640:
    case 4656:
    case 4720: cell = kShapesCell; break;
    case 8193:
    case 8194: cell = kRectangleCell; break;
    case 8195:
    case 8196: cell = kLassoCell; break;
    case 0x3000:
    case 0x3001: cell = kBucketCell; break;
    default: return;
    }
    if (cell < cellCount_)
        cells_[static_cast<size_t>(cell)]->id = toolId;
}

// The group is named by its default id, not by any member: after SetVariantToolId(4656), asking
// for 4608 gives 4656, while asking for 4656 gives 0.
int32_t MainToolGrid::GetVariantToolId(int32_t groupId) const
{
    int16_t cell = -1;
    switch (groupId) {
    case 4608: cell = kShapesCell; break;
    case 8193: cell = kRectangleCell; break;
    case 8196: cell = kLassoCell; break;
    case 12289: cell = kBucketCell; break;
    default: return 0;
    }
    return cell < cellCount_ ? cells_[static_cast<size_t>(cell)]->id : 0;
}

void MainToolGrid::OnCellChosen(int16_t index)
{
    // The colour cell is a button rather than a tool, so it goes straight back up, and the
    // selection its press took is returned to the page's current cell.
    if (index == kColorCell) {
        cells_[kColorCell]->SetState(kCellUp);
        ClearHover();
        if (page_ != nullptr) {
            page_->PickToolColor(ForegroundPick() ? 1 : 0);
            // The tool's cell stays the chosen one.
            const int16_t current = page_->CurrentCell();
            if (current >= 0 && current < cellCount_) {
                selectedCell_ = current;
                selectedRect_ = GetCellRect(current);
                cells_[static_cast<size_t>(current)]->SetState(kCellSelected);
                InvalidateCell(selectedRect_);
            }
        }
    } else if (page_ != nullptr && index >= 0 && index < cellCount_) {
        page_->SelectToolFromCell(index, cells_[static_cast<size_t>(index)]->id);
    }
    // Done after either branch, since the swatches show the page's current colours.
    InvalidateCell(GetCellRect(kColorCell));
}

void MainToolGrid::OnMouseMove(UINT flags, CPoint point)
{
    if (PanelAppActive() == 0)
        return;
    const int16_t cell = HitTestCell(point.x, point.y);
    // The old help scope is removed before a new one is made, so this grid holds at most one.
    if (cell != hoverCell_ && Cell(cell) != nullptr) {
        if (helpScope_ != nullptr) {
            delete helpScope_;
            helpScope_ = nullptr;
            PopHelpContext();
        }
        helpScope_ = new HelpContextScope(HelpIdForTool(Cell(cell)->id));
    }
    // Comes last because the base updates hoverCell_, which the test above needs at its old value.
    ToolGridPane::OnMouseMove(flags, point);
}

void MainToolGrid::OnLButtonDown(UINT flags, CPoint point)
{
    if (CursorBlocked())
        return;
    if (HitTestCell(point.x, point.y) == kColorCell) {
        const RECT cell = GetCellRect(kColorCell);
        const int dx = point.x - cell.left;
        const int dy = point.y - cell.top;
        // The foreground takes the area left of and above its swatch as well as the swatch itself.
        // An offset of (25, 22) is foreground by the last test, (35, 10) by the second; (35, 25)
        // passes none and is background. The flag must be set before the base call, which runs
        // OnCellChosen and reads it there.
        if (dx <= 20 || dy <= 17 || (dx < 30 && dy < 27))
            gridFlags_ |= kForegroundPick;
        else
            gridFlags_ &= static_cast<uint16_t>(~kForegroundPick);
    }
    ToolGridPane::OnLButtonDown(flags, point);
}

void MainToolGrid::OnTimer(UINT_PTR id)
{
    // Ticks of other timers end here. The pointer check that the base makes on its hover timer is
    // made at the end of this method instead.
    if (id != kMainGridTimer)
        return;
    // The crop tool lets go once its frame is applied or cancelled.
    EditingTool* current = GetCurrentEditingTool();
    if (current != nullptr && current->GetToolId() == kCropTool && GetEffectiveToolId() != kCropEngineCode) {
        ClearSelection();
        if (ToolRegistry* registry = GetToolRegistry())
            registry->ClearCurrentTool();
    }
    // A command may make another tool current (Paste: the rectangle
    // selection, which drags the pasted piece); the grid shows it.
    current = GetCurrentEditingTool();
    // The tool is read again because the clearing above may have changed it. Comparing with the
    // page's tool limits the work to ticks on which the two differ.
    if (current != nullptr && page_ != nullptr && current != page_->CurrentTool())
        FollowRegistryTool(current);
    if (Tracking())
        CheckPointerLeft();
}

void MainToolGrid::FollowRegistryTool(EditingTool* tool)
{
    const int32_t toolId = tool->GetToolId();
    // The variant goes into its group cell first, or the search below could miss it: for tool
    // 4640, cell 12 takes that id and the loop then finds cell 12. A tool without a cell leaves
    // the selection as it is.
    SetVariantToolId(toolId);
    int16_t found = -1;
    for (int16_t i = 0; i < cellCount_ && found < 0; ++i)
        if (i != kColorCell && Cell(i) != nullptr && Cell(i)->id == toolId)
            found = i;
    if (found < 0)
        return;
    ClearSelection();
    // The selection is written directly instead of through SelectCell, whose OnCellChosen would
    // choose the tool a second time. The page is only told to follow; OnTimer has already made
    // sure that it is not null.
    selectedCell_ = found;
    selectedRect_ = GetCellRect(found);
    cells_[static_cast<size_t>(found)]->SetState(kCellSelected);
    InvalidateCell(selectedRect_);
    page_->FollowToolFromCell(found, tool);
}

RECT MainToolGrid::ForegroundSwatch() const
{
    const RECT cell = GetCellRect(kColorCell);
    return RECT{cell.left + 12, cell.top + 9, cell.left + 30, cell.top + 27};
}

// The background swatch is the visible part of a square from (22, 19) to (40, 37), the same 18
// pixels wide as the foreground one that overlaps it. Strip 0 is its right side and strip 1 its
// bottom, each 3 pixels clear of the foreground swatch.
RECT MainToolGrid::BackgroundSwatch(int which) const
{
    const RECT cell = GetCellRect(kColorCell);
    if (which == 0)
        return RECT{cell.left + 33, cell.top + 19, cell.left + 40, cell.top + 37};
    return RECT{cell.left + 22, cell.top + 30, cell.left + 33, cell.top + 37};
}

void MainToolGrid::DrawColorSwatches(HDC dc) const
{
    if (page_ == nullptr || cellCount_ <= kColorCell)
        return;
    const auto fill = [&](const RECT& rect, COLORREF colour) {
        // The high byte 2 marks a palette-relative colour for GDI; the mask first clears whatever
        // the page's colour holds in that byte.
        HBRUSH brush = CreateSolidBrush(0x02000000u | (colour & 0xFFFFFFu));
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    };
    fill(ForegroundSwatch(), page_->GetCurrentColor(1));
    const COLORREF background = page_->GetCurrentColor(0);
    fill(BackgroundSwatch(0), background);
    fill(BackgroundSwatch(1), background);
}

void MainToolGrid::OnDraw(CDC* dc)
{
    // The cells go first, because the colour cell's own picture would cover the swatches.
    ToolGridPane::OnDraw(dc);
    if (dc->GetSafeHdc() != nullptr)
        DrawColorSwatches(dc->GetSafeHdc());
}

// Draws straight into the window, so a colour change shows at once without erasing and redrawing
// the cells.
void MainToolGrid::RepaintSwatches()
{
    if (m_hWnd == nullptr)
        return;
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    DrawColorSwatches(dc);
    ::ReleaseDC(m_hWnd, dc);
}

// ---- The brush presets -------------------------------------------------------------------

namespace {

struct BrushPreset {
    int16_t size;
    int16_t tip;
    int16_t strength;
};

// The place in the table ties everything together: entry i has the id kFirstBrushPreset + i and
// the picture of brush i + 1. No tip and size pair occurs twice, which lets PresetIndex find an
// entry without its strength.
constexpr BrushPreset kBrushPresets[10] = {
    {2, 6, 10}, {4, 6, 10}, {7, 6, 10}, {12, 6, 10}, {15, 6, 10},
    {2, 7, 100}, {4, 3, 80}, {7, 3, 80}, {12, 3, 80}, {15, 3, 80},
};

constexpr int32_t kFirstBrushPreset = 1670;

} // namespace

// Preset 1676 is entry 6, so it gives size 4, tip 3 and strength 80. For an id out of range the
// result is false and the outputs stay untouched; otherwise all three pointers must be valid.
bool LookUpBrushPreset(int32_t presetId, int16_t* size, int16_t* tip, int16_t* strength)
{
    if (presetId < kFirstBrushPreset || presetId >= kFirstBrushPreset + 10)
        return false;
    const BrushPreset& preset = kBrushPresets[presetId - kFirstBrushPreset];
    *size = preset.size;
    *tip = preset.tip;
    *strength = preset.strength;
    return true;
}

void BrushPresetGrid::CreateCells()
{
    if (!cells_.empty())
        return;
    for (int i = 0; i < 10; ++i) {
        CString base;
        base.Format("brush%d", i + 1);
        AddCell(base, kFirstBrushPreset + i, 0);
    }
}

void BrushPresetGrid::OnCellChosen(int16_t index)
{
    if (page_ == nullptr || Cell(index) == nullptr)
        return;
    // The preset is applied first because SyncBrushGrid reads the tip and size back from the tool.
    // It needs no redraw, as the press has already invalidated the old and the new cell.
    page_->ApplyBrushPreset(Cell(index)->id);
    SyncBrushGrid(false);
}

// Gives -1 for a pair that is no preset, such as tip 3 with size 2.
int16_t BrushPresetGrid::PresetIndex(int16_t tip, int16_t size)
{
    for (int16_t i = 0; i < 10; ++i)
        if (kBrushPresets[i].tip == tip && kBrushPresets[i].size == size)
            return i;
    return -1;
}

// Marks the preset that matches the current tool, and can change the tool on the way: a size or
// tip that no preset uses is replaced in the brush itself. Size 9 with tip 6 becomes size 7, which
// selects cell 2. Without a brush tool the values end as tip 7 and size 7, which match no preset,
// so every cell is up.
void BrushPresetGrid::SyncBrushGrid(bool redraw)
{
    auto* brush = page_ != nullptr ? dynamic_cast<BrushToolAccess*>(page_->CurrentTool()) : nullptr;
    int16_t tip = brush != nullptr ? brush->GetBrushTip() : 7;
    int16_t size = brush != nullptr ? brush->GetBrushSize() : 0;
    if (size != 2 && size != 4 && size != 7 && size != 12 && size != 15) {
        if (brush != nullptr)
            brush->SetBrushSize(7);
        size = 7;
    }
    if (tip != 7 && tip != 6 && tip != 3) {
        if (brush != nullptr)
            brush->SetBrushTip(6);
        tip = 6;
    }
    const int16_t index = PresetIndex(tip, size);
    for (int16_t i = 0; i < cellCount_; ++i)
        cells_[static_cast<size_t>(i)]->SetState(i == index ? kCellSelected : kCellUp);
    if (selectedCell_ == -1) {
        selectedCell_ = index;
        selectedRect_ = GetCellRect(index);
    }
    if (redraw) {
        // The rectangle of the former selection is invalidated before it is replaced, so the cell
        // that loses the mark repaints too.
        InvalidateCell(selectedRect_);
        selectedRect_ = GetCellRect(index);
        InvalidateCell(selectedRect_);
    }
}
