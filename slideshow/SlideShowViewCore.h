// The logic behind the slide-show window: the slides of a show laid out as
// a grid of equal cells, the selection and the current slide, painting one
// cell per idle call, moving a slide by dragging it inside the show or into
// another show, the insertion marker, the editing commands and printing the
// grid.
//
// The view embeds the core and gives it the window services through the
// virtual operations at the end (invalidation, scroll bar, frame
// notifications, the slide-show core under a screen point).
//
//   cell n:  left = 10 + 132 x column, top = 16 + 138 x row, 122 x 122
//   |10| cell |10| cell |10| ...      the marker is a line 3 pixels left of
//   16                                 the cell at the marker position
#pragma once

#include <cstdint>
#include <vector>

#include "imagedoc/ViewCoreBase.h"
#include "imaging/image/ImageWindows.h"
#include "model/DragRecord.h"
#include "platform/win/WinTypes.h"

class SlideShowModel;
struct DragRecord;
class CCmdUI;

// Grid constants.
constexpr int kSlideCellWidth = 122;
constexpr int kSlideCellHeight = 122;
constexpr int kSlideGapX = 10;
constexpr int kSlideGapY = 16;
constexpr int kSlideStepX = kSlideCellWidth + kSlideGapX;
constexpr int kSlideStepY = kSlideCellHeight + kSlideGapY;
// The kind of a slide-show view (its drop-target kind, kDropOnSlideShow,
// is the same), and the palette kind of the view's display target.
constexpr int kSlideShowViewKind = 7;
constexpr int kSlideShowPaletteKind = 135;
// The cursor shown while a slide is moved inside its show.
constexpr int16_t kSlideMoveCursor = 42;
// Commands of the slide-show view.
constexpr UINT kCommandSlideDelete = 57632;
constexpr UINT kCommandSlideCopy = 57634;
constexpr UINT kCommandSlideCut = 57635;
constexpr UINT kCommandSlidePaste = 57637;
constexpr UINT kCommandSlideOptions = 32980;
constexpr UINT kCommandSlideTiming = 32981;
constexpr UINT kCommandSlideSelectNone = 32789;
// The message of a drop between shows of different slide sizes.
constexpr const char* kSlideSizeMismatchText = "You can only drag/drop between slide shows of the same resolution.";

class SlideShowViewCore : public ViewCoreBase {
public:
    SlideShowViewCore();
    ~SlideShowViewCore() override;

    // ---- Model and display --------------------------------------------------------
    virtual void SetModel(SlideShowModel* model);
    SlideShowModel* GetModel() const { return model_; }
    // The view's window becomes the display target (palette kind 135).
    void PrepareDisplayTarget(HWND window);
    ImageWindowRecord* GetDisplayTarget() { return &display_; }
    void Activate() override;
    void Deactivate() override;
    void Reset() override;

    // ---- Layout ----------------------------------------------------------------------
    // Lays the grid out in width x height and answers the size used in them;
    // 1 when every row is visible. Without a model only that test is made.
    int LayoutGrid(int16_t* width, int16_t* height);
    void OnSize(int width, int height) override;
    int GetColumns() const { return columns_; }
    int GetVisibleRows() const { return visibleRows_; }
    int GetTotalRows() const { return totalRows_; }
    int GetFirstVisibleRow() const { return firstRow_; }
    // Sets the first visible row (and the end row) without touching the bar.
    virtual void SetFirstVisibleRow(int row);
    // The cell of slide n in client coordinates; false when it is not shown.
    bool CellRect(int n, RECT* out) const;
    // The slide whose cell is nearest the point (0: none).
    int NearestCell(POINT point) const;
    // Where a slide dragged to the point goes (1-based; 0: nowhere).
    int InsertionPosition(POINT point) const;
    int FirstVisibleSlide() const;
    int LastVisibleSlide() const;

    // ---- Selection -----------------------------------------------------------------------
    int HasSelection() const { return selected_.empty() ? 0 : 1; }
    const std::vector<int16_t>& GetSelection() const { return selected_; }
    int FirstSelected() const { return selected_.empty() ? 0 : selected_.front(); }
    int16_t GetCurrentSlide() const { return current_; }
    int16_t GetMarker() const { return marker_; }
    void SetCurrentSlide(int n) { current_ = static_cast<int16_t>(n); }
    // Makes n the only selected slide (a selected n changes nothing).
    virtual void SelectSlide(int n);
    // Clears the selection list, repainting the old frames.
    void ResetSelection();
    // Clears the selection and tells the frame (command 32789).
    virtual void ClearSelection();

    // ---- Painting ------------------------------------------------------------------------
    // Marks every visible slide for painting.
    void RedrawAll();
    // Paints the first pending cell; false when none was pending.
    bool PaintOnePendingCell();
    void OnIdle(LONG) override { PaintOnePendingCell(); }
    bool HasPendingCells() const { return pending_; }
    void PaintCell(int n);
    // Draws (shown) or erases the marker at the position and remembers it.
    void SetMarker(int position);
    void EraseMarker() { SetMarker(0); }
    // The background colour of the grid.
    static COLORREF FaceColour();

    // ---- Mouse ----------------------------------------------------------------------------
    void NotifyLeftButtonDown(const ViewMouseMessage* message) override;
    void NotifyMouseMove(const ViewMouseMessage* message) override;
    void NotifyLeftButtonUp(const ViewMouseMessage* message) override;
    void NotifyLeftDoubleClick(const ViewMouseMessage* message) override;
    void SetLastScreenPoint(POINT screen) { lastScreen_ = screen; }
    bool IsDragArmed() const { return armed_ != 0; }
    // A drop from another window hovers over the point.
    void TrackDropPoint(POINT point);

    // ---- Drops --------------------------------------------------------------------------------
    // A picture dropped from another window; 1 when a slide was added.
    // Pictures of catalog entries come one at a time, each put after the
    // one before.
    int AddDroppedImage(DragRecord* drag);
    // A slide of another show dropped here; 1 when it was added.
    int AcceptSlideDrop(DragRecord* drag);

    // ---- Commands ------------------------------------------------------------------------
    void DeleteSelectedSlide();
    void CopySelectedSlide();
    void CutSelectedSlide();
    void PasteSlides();
    void SlideOptions(int kind);
    // Runs the command or fills its update; false for another's command.
    bool RunCommand(UINT id);
    bool UpdateCommand(UINT id, CCmdUI* ui);
    // Prints the grid to the destination (1 to 4); 1 when the job ran to its end.
    int PrintGrid(int destination);

    // ---- What the view supplies ----------------------------------------------------
    // Repaints the whole view with erasing.
    virtual void InvalidateView() {}
    // Lays the grid out again for the view and repaints it.
    virtual void Refresh();
    virtual void UpdateScrollBar() {}
    // The screen point lies in this view (the view asks the window there).
    virtual int IsPointInView(POINT) { return 1; }
    // The selection was cleared (0) or one slide selected (1).
    virtual void NotifySelection(int) {}
    // The core of the slide-show view under the screen point, or null.
    virtual SlideShowViewCore* SlideShowCoreAt(POINT) { return nullptr; }
    // Message box; the view uses the framework's.
    virtual void ShowMessageText(const char* text);

protected:
    POINT ClientPoint(POINT screen) const;
    void DrawSelectionFrame(int n, bool selected);
    void DrawMarkerLine(int position, COLORREF colour);

    SlideShowModel* model_ = nullptr;
    ImageWindowRecord display_;
    RECT gridRect_{0, 0, 0, 0};
    int32_t firstColumn_ = 0;
    int32_t firstRow_ = 0;
    int32_t endRow_ = 1;
    int16_t columns_ = 1;
    int16_t visibleRows_ = 1;
    int16_t totalRows_ = 1;
    std::vector<int16_t> selected_;
    int16_t current_ = 0;
    int16_t marker_ = 0;
    // Where the last dropped picture went, for the next one of the drop.
    int dropPosition_ = 0;
    std::vector<uint8_t> pendingMarks_;
    bool pending_ = false;
    int32_t armed_ = 0;
    int32_t dragStarted_ = 0;
    POINT lastScreen_{0, 0};
    POINT dragStart_{0, 0};
};
