// The panel's grids of bitmap cells: the tools of the tools page and the
// brush presets of the brush option pages. A grid draws one picture per cell
// (a base name and a state letter, as the panel buttons do), lights the cell
// under the pointer, chooses a cell on the press, shows a tool tip per cell
// and tells its page which cell was chosen.
//
//   auto* grid = new MainToolGrid(page);                 // owned by its window
//   grid->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(22, 7, 27, 12), host, 0);
//   grid->FitToCells();
//
// Cells lie in rows of `Columns`, with one empty pixel row between rows:
//
//   +----+----+----+----+----+
//   | 0  | 1  | 2  | 3  | 4  |       MainToolGrid: the colour cell 10
//   +----+----+----+----+----+       covers positions 10, 11, 15 and 16;
//   | 5  | 6  | 7  | 8  | 9  |       tool cells 11-13 sit at positions
//   +----+----+----+----+----+       12-14 and 14-16 at 17-19.
//   |         | 11 | 12 | 13 |
//   +   10    +----+----+----+
//   |         | 14 | 15 | 16 |
//   +---------+----+----+----+
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/framework/Dc.h"
#include "platform/framework/View.h"
#include "tools/CurrentColors.h"

class EditingTool;
class EnhancePageController;
class HelpContextScope;

// Cell states; the numbering of the panel buttons.
constexpr int16_t kCellUp = 0;
constexpr int16_t kCellDown = 1;
constexpr int16_t kCellSelected = 2;
constexpr int16_t kCellHover = 3;
constexpr int16_t kCellDisabled = 4;

// The pointer check of a hovered grid, and the main grid's own timer (the
// crop check and the pointer check while hovered), both every 10 ms.
constexpr UINT_PTR kGridHoverTimer = 4434;
constexpr UINT_PTR kMainGridTimer = 552;
constexpr UINT kGridTimerPeriodMs = 10;
// The background behind the cells.
constexpr COLORREF kGridBackground = RGB(35, 43, 59);
// The cursor a grid shows over any view but an image view.
constexpr int16_t kBlockedPanelCursor = 48;

// One cell: five pictures by state, its state, the id it stands for, its
// picture base name and its tool-tip string (0 none).
struct GridCell {
    CBitmap up;
    CBitmap down;
    CBitmap selected;
    CBitmap disabled;
    CBitmap hover;
    int16_t state = kCellUp;
    int32_t id = 0;
    CString baseName;
    int32_t toolTipId = 0;

    // Loads the five pictures; 0 when the Up picture is missing (the others
    // may be).
    BOOL LoadCellBitmaps();
    void SetState(int16_t newState)
    {
        if (state != newState)
            state = newState;
    }
    // The picture of the state copied into the rectangle from its origin:
    // through the engine palette from the resource library on palette
    // screens, from the loaded pictures otherwise.
    void DrawCell(HDC dc, const RECT& rect) const;
};

class ToolGridPane : public CView {
    VL_RUNTIME_CLASS(ToolGridPane, CView)
public:
    explicit ToolGridPane(EnhancePageController* page = nullptr);
    // Stops the hover timer while tracking; the cells go with the grid.
    ~ToolGridPane() override;

    // Makes the cells, takes the cell size from the first cell's Up picture,
    // sizes the window (no move) to the cells and enables tool tips.
    virtual void FitToCells();
    virtual void BeginHover();
    virtual void EndHover();
    // A cell was chosen by a press or by SelectCell; nothing here.
    virtual void OnCellChosen(int16_t index);
    // The cell at a client point: -1 left of or above the grid, at most the
    // last cell.
    virtual int16_t HitTestCell(int x, int y) const;
    virtual RECT GetCellRect(int16_t index) const;
    virtual void CreateCells() {}

    // The cell becomes the selected one and is chosen.
    void SelectCell(int16_t index);
    void ClearSelection();
    void ClearHover();

    int16_t Columns() const { return columns_; }
    int16_t CellCount() const { return cellCount_; }
    int16_t CellWidth() const { return cellWidth_; }
    int16_t CellHeight() const { return cellHeight_; }
    int16_t SelectedCell() const { return selectedCell_; }
    int16_t HoverCell() const { return hoverCell_; }
    bool Tracking() const { return (flags_ & kTracking) != 0; }
    const GridCell* Cell(int index) const;
    EnhancePageController* Page() const { return page_; }

    void OnDraw(CDC* dc) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A press leaves the frame's active view alone: the grid is a panel
    // control, not a document view.
    int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) override;

    // Adds a cell with its pictures loaded (a cell whose pictures are
    // missing still stands, drawn as nothing).
    void AddCell(const char* baseName, int32_t id, int32_t toolTipId);
    // Ends hovering once the pointer has left the tracked rectangle.
    void CheckPointerLeft();
    bool CursorBlocked() const;
    void InvalidateCell(const RECT& rect);
    // The position of cell i in the rows; the main grid moves some.
    virtual int16_t PositionOfCell(int16_t index) const { return index; }

    static constexpr uint16_t kTracking = 0x0001;

    std::vector<std::unique_ptr<GridCell>> cells_;
    int16_t columns_ = 5;
    int16_t cellCount_ = 0;
    int16_t cellHeight_ = 0;
    int16_t cellWidth_ = 0;
    int16_t selectedCell_ = -1;
    int16_t hoverCell_ = -1;
    RECT selectedRect_{};
    RECT hoverRect_{};
    EnhancePageController* page_;
    uint16_t flags_ = 0;
    RECT trackRect_{};
};

// The 17 tools and the colour cell of the tools page. The ids of the four
// cells that stand for a group of tools (lasso, rectangle, bucket, shapes)
// outlive the grid: the next grid starts with them.
class MainToolGrid : public ToolGridPane {
    VL_RUNTIME_CLASS(MainToolGrid, ToolGridPane)
public:
    static constexpr int16_t kColorCell = 10;
    static constexpr int32_t kColorCellId = -100;
    static constexpr int32_t kFirstToolTip = 21002;

    explicit MainToolGrid(EnhancePageController* page = nullptr);
    // Stops timer 552, keeps the variant ids for the next grid and drops
    // its help context.
    ~MainToolGrid() override;

    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    void CreateCells() override;
    void OnCellChosen(int16_t index) override;
    int16_t HitTestCell(int x, int y) const override;
    RECT GetCellRect(int16_t index) const override;
    void OnDraw(CDC* dc) override;

    // Puts a tool id into the cell of its group (shapes, rectangle, lasso,
    // bucket); other ids are ignored.
    void SetVariantToolId(int32_t toolId);
    // The id the cell of a group holds, by the group's first id (4608,
    // 8193, 8196, 12289); 0 for any other id.
    int32_t GetVariantToolId(int32_t groupId) const;
    bool ForegroundPick() const { return (gridFlags_ & kForegroundPick) != 0; }
    // The foreground swatch and the two background bars of the colour cell,
    // in client coordinates.
    RECT ForegroundSwatch() const;
    RECT BackgroundSwatch(int which) const;
    // Paints the swatches again at once (after a colour change).
    void RepaintSwatches();

    // The help id of a tool id while the pointer rests on its cell; 0 for
    // unknown ids.
    static int32_t HelpIdForTool(int32_t toolId);
    // The process-wide variant ids back to their first values (tests).
    static void ResetVariantToolIds();

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    int16_t PositionOfCell(int16_t index) const override;

private:
    void DrawColorSwatches(HDC dc) const;
    // The registry's current tool was made current elsewhere: its cell
    // becomes the selected one and the page takes the tool; a tool no cell
    // shows leaves the grid as it is.
    void FollowRegistryTool(EditingTool* tool);

    static constexpr uint16_t kForegroundPick = 0x0001;

    HelpContextScope* helpScope_ = nullptr;
    uint16_t gridFlags_ = 0;

    // Colours changed elsewhere (the colour palette, the picker, the
    // eyedropper) show in the colour cell at once.
    struct ColorsLink : ColorChangeLink {
        MainToolGrid* owner = nullptr;
        void OnColorsChanged(int32_t) override
        {
            if (owner != nullptr)
                owner->RepaintSwatches();
        }
    } colorsLink_;
};

// The size, tip and strength of a brush preset (1670 to 1679); false for
// any other id.
bool LookUpBrushPreset(int32_t presetId, int16_t* size, int16_t* tip, int16_t* strength);

// The ten brush presets 1670 to 1679 of the brush option pages.
class BrushPresetGrid : public ToolGridPane {
    VL_RUNTIME_CLASS(BrushPresetGrid, ToolGridPane)
public:
    explicit BrushPresetGrid(EnhancePageController* page = nullptr) : ToolGridPane(page) {}

    void CreateCells() override;
    void OnCellChosen(int16_t index) override;
    // Brings the current tool's brush to a preset (size 7, tip 6 when it
    // has neither a preset size nor tip) and marks that preset's cell.
    void SyncBrushGrid(bool redraw);
    // The cell of a tip and size pair; -1 for a pair without a preset.
    static int16_t PresetIndex(int16_t tip, int16_t size);
};
