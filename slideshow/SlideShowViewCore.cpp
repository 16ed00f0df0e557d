/*
 * Lays the slides of a model out as a scrolling grid of numbered cells, and handles selecting,
 * reordering, dropping, deleting, pasting and printing them. Slides count from 1, and 0 stands for
 * no slide. LayoutGrid sets the column and row counts, SetFirstVisibleRow then derives the visible
 * range, and CellRect turns a slide number into a rectangle; painting, hit testing and printing
 * rely on those three, in that order. Mouse handlers arm a drag on button down, move a marker line
 * while dragging and change the model on release. Changes to the model are followed by Refresh,
 * which drops stale slide numbers and lays the grid out again.
 */
#include "slideshow/SlideShowViewCore.h"

#include <algorithm>
#include <cstdio>

#include "model/DragRecord.h"
#include "model/ImagingAppServices.h"
#include "model/InternalDragHolder.h"
#include "model/CommandUiState.h"
#include "model/PrintingCalls.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"
#include "services/SystemEnvironment.h"
#include "slideshow/SlideShowModel.h"

namespace {

// Print kind of the slide grid.
constexpr int kPrintKindSlideGrid = 7;

// The right and bottom edges lie outside: for a rectangle from 10 to 20, x = 10 is in and x = 20
// is not. Cells that touched would therefore never both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    // The former pen is kept so that it can be selected again before DeleteObject; a pen must not
    // be deleted while a device context still holds it.
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

// A null ui is accepted, so UpdateCommand can also be called just to learn whether a command is
// known.
void Enable(CCmdUI* ui, bool on)
{
    if (ui != nullptr)
        ui->Enable(on ? TRUE : FALSE);
}

} // namespace

SlideShowViewCore::SlideShowViewCore() = default;

SlideShowViewCore::~SlideShowViewCore()
{
    // The active image window is a shared pointer to the display_ member. Left set, it would
    // dangle once this object is gone; it is cleared only when it is this view's, since another
    // view may have taken over.
    if (GetActiveImageWindow() == &display_)
        SetActiveImageWindow(nullptr);
}

// Frames and marker lines are erased by drawing over them in this colour, so it has to match the
// background between the cells.
COLORREF SlideShowViewCore::FaceColour()
{
    return UseNewShellLook() ? ::GetSysColor(COLOR_BTNFACE) : RGB(192, 192, 192);
}

// Selection, current slide, marker and paint marks are slide numbers of the former model and mean
// nothing in the new one, so they are dropped. Nothing is drawn or laid out here; Refresh does
// that.
void SlideShowViewCore::SetModel(SlideShowModel* model)
{
    model_ = model;
    selected_.clear();
    current_ = 0;
    marker_ = 0;
    pendingMarks_.clear();
    pending_ = false;
}

// Frames, markers and cells need the window set here; while it is null the drawing methods return
// without doing anything.
void SlideShowViewCore::PrepareDisplayTarget(HWND window)
{
    display_.window = window;
    display_.owner = this;
    display_.viewValue = kSlideShowPaletteKind;
}

void SlideShowViewCore::Activate()
{
    ViewCoreBase::Activate();
    SetActiveImageWindow(&display_);
}

void SlideShowViewCore::Deactivate()
{
    ViewCoreBase::Deactivate();
    // Another view may already have made itself active, and its registration must survive this
    // call.
    if (GetActiveImageWindow() == &display_)
        SetActiveImageWindow(nullptr);
}

void SlideShowViewCore::Reset()
{
    ViewCoreBase::Reset();
    ResetSelection();
}

// ---- Layout ------------------------------------------------------------------------

int SlideShowViewCore::LayoutGrid(int16_t* width, int16_t* height)
{
    // One gap comes off before dividing, because a grid has one more gap than it has steps. At
    // least one column and one row are kept, however small the area.
    int columns = std::max(1, (*width - kSlideGapX) / kSlideStepX);
    int rows = std::max(1, (*height - kSlideGapY) / kSlideStepY);
    const int n = model_ != nullptr ? model_->GetCount() : 0;
    // Without a model the answer is returned but columns_, the row counts and the caller's sizes
    // stay as they were.
    if (model_ == nullptr) {
        const int total = (n + columns - 1) / columns;
        return total <= rows ? 1 : 0;
    }
    // Rows are rounded up: 7 slides in 3 columns give (7 + 2) / 3 = 3 rows, of which at most the
    // number that fits is visible. When all slides fit in one row, the column count shrinks to the
    // number of slides, so the width reported back is snug.
    int total = 1, visible = 1;
    if (columns < n) {
        total = (n + columns - 1) / columns;
        visible = std::min(rows, total);
    } else {
        columns = std::max(1, n);
    }
    columns_ = static_cast<int16_t>(columns);
    visibleRows_ = static_cast<int16_t>(visible);
    totalRows_ = static_cast<int16_t>(total);
    *width = static_cast<int16_t>(kSlideGapX + kSlideStepX * columns);
    *height = static_cast<int16_t>(kSlideGapY + kSlideStepY * visible);
    // 1 means that all rows are visible and no scrolling is needed. By now both sizes have been
    // overwritten with those of the grid, which is why callers pass local copies.
    return visible >= total ? 1 : 0;
}

void SlideShowViewCore::OnSize(int width, int height)
{
    gridRect_ = RECT{0, 0, width, height};
    display_.clientRect = ShortRect(0, 0, static_cast<int16_t>(std::min(width, 32767)),
                                    static_cast<int16_t>(std::min(height, 32767)));
    int16_t w = static_cast<int16_t>(std::clamp(width, 0, 32767));
    int16_t h = static_cast<int16_t>(std::clamp(height, 0, 32767));
    LayoutGrid(&w, &h);
    // A taller window leaves fewer scroll positions. With 10 rows in all and row 7 at the top,
    // growing from 3 to 5 visible rows pulls the top back to 5. The call is needed even when the
    // top row stays, because endRow_ depends on visibleRows_.
    SetFirstVisibleRow(std::clamp<int>(firstRow_, 0, std::max(0, totalRows_ - visibleRows_)));
    UpdateScrollBar();
}

// Rows count from 0 and endRow_ is one past the last visible row. The upper limit is left to the
// caller, who must have run LayoutGrid first.
void SlideShowViewCore::SetFirstVisibleRow(int row)
{
    firstRow_ = std::max(0, row);
    endRow_ = firstRow_ + visibleRows_;
}

// False for a cell scrolled out of view or when there are no slides. With firstRow_ 2, 4 columns
// and 3 visible rows, cells 9 to 20 have a rectangle; 14 lies in column (14 - 9) % 4 = 1 and
// visible row 5 / 4 = 1. The number is not checked against the slide count, so empty places behind
// the last slide have rectangles too, which NearestCell uses.
bool SlideShowViewCore::CellRect(int n, RECT* out) const
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    const int columns = std::max<int>(1, columns_);
    const int first = firstRow_ * columns + 1;
    if (count <= 0 || n < first || n > endRow_ * columns)
        return false;
    const int column = (n - first) % columns;
    const int row = (n - first) / columns;
    out->left = kSlideGapX + kSlideStepX * column;
    out->top = kSlideGapY + kSlideStepY * row;
    out->right = out->left + kSlideCellWidth;
    out->bottom = out->top + kSlideCellHeight;
    return true;
}

int SlideShowViewCore::FirstVisibleSlide() const { return firstRow_ * std::max<int>(1, columns_) + 1; }

// Capped at the slide count, as the last row may be partly filled. With no slides this gives 0
// while FirstVisibleSlide gives 1, so loops from one to the other do not run.
int SlideShowViewCore::LastVisibleSlide() const
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    return std::min<int>(count, endRow_ * std::max<int>(1, columns_));
}

int SlideShowViewCore::NearestCell(POINT point) const
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    int best = 0, bestX = 9999, bestY = 9999;
    // The empty places behind the last slide are searched as well; a hit there is brought back to
    // the last slide by the cap at the end. The result is 0 when there are no slides.
    for (int n = FirstVisibleSlide(); n <= endRow_ * std::max<int>(1, columns_); ++n) {
        RECT cell{};
        if (!CellRect(n, &cell))
            continue;
        if (Inside(cell, point)) {
            best = n;
            break;
        }
        const int dx = std::min(std::abs(point.x - cell.left), std::abs(point.x - cell.right));
        const int dy = std::min(std::abs(point.y - cell.top), std::abs(point.y - cell.bottom));
        if (dx < bestX || dy < bestY) {
            best = n;
            bestX = dx;
            bestY = dy;
        }
    }
    return std::min(best, count);
}

// The result is the slide number to insert before, with count + 1 for the end and 0 for no move.
// Inserting before the slide that follows the current one would change nothing, so that case moves
// one further: with slide 3 current, pointing at slide 4 gives 5, and slide 3 ends up as number 4.
int SlideShowViewCore::InsertionPosition(POINT point) const
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    int position = NearestCell(point);
    RECT cell{};
    // Right of the last slide's cell the slide goes behind it.
    if (position == count && count > 0 && CellRect(count, &cell) && point.x > cell.right)
        position = current_ == count ? 0 : count + 1;
    else if (current_ > 0 && position == current_ + 1)
        position = position + 1;
    return position;
}

// ---- Selection ---------------------------------------------------------------------

void SlideShowViewCore::SelectSlide(int n)
{
    // A slide that is already selected is left alone and its frame is not drawn again; a caller
    // that wants it redrawn must reset the selection first.
    if (n <= 0 || std::find(selected_.begin(), selected_.end(), n) != selected_.end())
        return;
    ResetSelection();
    selected_.push_back(static_cast<int16_t>(n));
    DrawSelectionFrame(n, true);
}

// Works on a copy, as the list must be empty before the frames are painted over. NotifySelection
// is not called; ClearSelection adds that.
void SlideShowViewCore::ResetSelection()
{
    const std::vector<int16_t> old = selected_;
    selected_.clear();
    for (int16_t n : old)
        DrawSelectionFrame(n, false);
}

void SlideShowViewCore::ClearSelection()
{
    ResetSelection();
    NotifySelection(0);
}

// ---- Painting ----------------------------------------------------------------------

void SlideShowViewCore::RedrawAll()
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    // Marks are indexed by slide number, so there is one entry more than there are slides and
    // entry 0 stays unused. Nothing is painted here; PaintOnePendingCell works the marks off one
    // cell per call.
    pendingMarks_.assign(static_cast<size_t>(std::max(0, count)) + 1, 0);
    for (int n = FirstVisibleSlide(); n <= LastVisibleSlide(); ++n) {
        pendingMarks_[static_cast<size_t>(n)] = 1;
        pending_ = true;
    }
}

bool SlideShowViewCore::PaintOnePendingCell()
{
    if (!pending_)
        return false;
    for (size_t n = 1; n < pendingMarks_.size(); ++n) {
        if (pendingMarks_[n] == 0)
            continue;
        // The mark goes before the search for further marks, which starts at this same entry and
        // would otherwise find it again and keep pending_ set forever.
        pendingMarks_[n] = 0;
        PaintCell(static_cast<int>(n));
        pending_ = std::find(pendingMarks_.begin() + static_cast<std::ptrdiff_t>(n), pendingMarks_.end(), 1) !=
                   pendingMarks_.end();
        return true;
    }
    pending_ = false;
    return false;
}

void SlideShowViewCore::PaintCell(int n)
{
    RECT cell{};
    if (model_ == nullptr || display_.window == nullptr || !CellRect(n, &cell) || n > model_->GetCount())
        return;
    const bool selected = std::find(selected_.begin(), selected_.end(), n) != selected_.end();
    DrawSelectionFrame(n, selected);
    model_->DrawCell(n, 0, &display_, cell);
    // The marker shares its column with the left edge of a selection frame, three pixels left of
    // the cell, so drawing the frame may have wiped it out. It is therefore put back last.
    if (marker_ > 0)
        DrawMarkerLine(marker_, RGB(255, 0, 0));
}

void SlideShowViewCore::DrawSelectionFrame(int n, bool selected)
{
    RECT cell{};
    if (display_.window == nullptr || !CellRect(n, &cell))
        return;
    HDC dc = ::GetDC(display_.window);
    if (dc == nullptr)
        return;
    const COLORREF colour = selected ? RGB(255, 0, 0) : FaceColour();
    // The frame lies outside the cell so that the slide's picture does not cover it. For a cell
    // from x = 10 to 110 the vertical lines fall on 7 and 112.
    const RECT f{cell.left - 3, cell.top - 3, cell.right + 3, cell.bottom + 3};
    Line(dc, f.left, f.top, f.right - 1, f.top, colour);
    Line(dc, f.right - 1, f.top, f.right - 1, f.bottom - 1, colour);
    Line(dc, f.right - 1, f.bottom - 1, f.left, f.bottom - 1, colour);
    Line(dc, f.left, f.bottom - 1, f.left, f.top, colour);
    // LineTo leaves the end point out; the last corner is set by hand.
    ::SetPixel(dc, f.left, f.top, colour);
    ::ReleaseDC(display_.window, dc);
}

// The line stands before the slide at the position, or behind the last slide for count + 1. If the
// cell it depends on is scrolled out of view, nothing is drawn.
void SlideShowViewCore::DrawMarkerLine(int position, COLORREF colour)
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    if (display_.window == nullptr || position <= 0 || count <= 0)
        return;
    RECT cell{};
    int x = 0;
    if (position <= count && CellRect(position, &cell)) {
        x = cell.left - 3;
    } else if (position == count + 1 && CellRect(count, &cell)) {
        x = cell.right + 3;
    } else {
        return;
    }
    HDC dc = ::GetDC(display_.window);
    if (dc == nullptr)
        return;
    Line(dc, x, cell.top, x, cell.bottom, colour);
    ::ReleaseDC(display_.window, dc);
}

void SlideShowViewCore::SetMarker(int position)
{
    // The old line has to be painted over while marker_ still holds its position. Position 0
    // leaves no marker.
    if (marker_ > 0)
        DrawMarkerLine(marker_, FaceColour());
    marker_ = static_cast<int16_t>(std::max(0, position));
    if (marker_ > 0)
        DrawMarkerLine(marker_, RGB(255, 0, 0));
}

void SlideShowViewCore::Refresh()
{
    int16_t w = static_cast<int16_t>(std::clamp<LONG>(gridRect_.right - gridRect_.left, 0, 32767));
    int16_t h = static_cast<int16_t>(std::clamp<LONG>(gridRect_.bottom - gridRect_.top, 0, 32767));
    if (model_ != nullptr) {
        // A slide that an undo took away is neither selected nor current
        // any longer, so no command asks about it.
        const int count = model_->GetCount();
        const bool hadSelection = HasSelection();
        selected_.erase(std::remove_if(selected_.begin(), selected_.end(), [count](int16_t n) { return n > count; }),
                        selected_.end());
        if (current_ > count)
            current_ = 0;
        // count + 1 is still valid, as it marks the place behind the last slide. The marker is
        // dropped without being painted over, since the whole view is invalidated below.
        if (marker_ > count + 1)
            marker_ = 0;
        // Reported only when the trimming above removed the last selected slide, not when nothing
        // was selected to begin with.
        if (hadSelection && !HasSelection())
            NotifySelection(0);
        LayoutGrid(&w, &h);
        SetFirstVisibleRow(std::clamp<int>(firstRow_, 0, std::max(0, totalRows_ - visibleRows_)));
        UpdateScrollBar();
    }
    InvalidateView();
}

// ---- Mouse -------------------------------------------------------------------------

POINT SlideShowViewCore::ClientPoint(POINT screen) const
{
    POINT p = screen;
    if (display_.window != nullptr)
        ::ScreenToClient(display_.window, &p);
    return p;
}

// A press on a cell selects its slide and arms a drag; a press elsewhere clears the selection and
// arms nothing. lastScreen_ is read but not set by the mouse handlers, so it must hold the
// pointer's screen position before they are called.
void SlideShowViewCore::NotifyLeftButtonDown(const ViewMouseMessage* message)
{
    if (model_ == nullptr || model_->GetCount() <= 0 || message == nullptr)
        return;
    EraseMarker();
    const POINT point{message->point.x, message->point.y};
    int under = 0;
    for (int n = FirstVisibleSlide(); n <= LastVisibleSlide(); ++n) {
        RECT cell{};
        if (CellRect(n, &cell) && Inside(cell, point)) {
            under = n;
            break;
        }
    }
    if (HasSelection() && current_ != under)
        ResetSelection();
    if (under <= 0)
        return;
    const bool wasCurrent = current_ == under && HasSelection();
    current_ = static_cast<int16_t>(under);
    if (!wasCurrent)
        SelectSlide(under);
    armed_ = 1;
    dragStarted_ = 0;
    dragStart_ = lastScreen_;
}

void SlideShowViewCore::NotifyMouseMove(const ViewMouseMessage* message)
{
    if (!armed_ || message == nullptr)
        return;
    const POINT point{message->point.x, message->point.y};
    // The first move outside the view starts the application's internal drag, once per press.
    // dragStarted_ then stays set until the release, so a drag that has left the view no longer
    // reorders slides here, even if it comes back.
    if (!IsPointInView(lastScreen_)) {
        EraseMarker();
        if (!dragStarted_) {
            if (InternalDrag* drag = GetApplicationInternalDrag()) {
                DragRecord record;
                record.sourceValue = kDropOnSlideShow;
                record.sourceValue3 = current_;
                record.target = nullptr;
                drag->Begin(record);
            }
            dragStarted_ = 1;
        }
        return;
    }
    if (!HasSelection())
        return;
    const int position = InsertionPosition(point);
    // Redrawing only on a change keeps the marker from flickering with each mouse move.
    if (position != marker_) {
        SetCursorShape(kSlideMoveCursor);
        SetMarker(position);
    }
}

void SlideShowViewCore::NotifyLeftButtonUp(const ViewMouseMessage* message)
{
    // The drag state is read and reset before anything else, so that every early return, and the
    // message box below, leaves the view unarmed.
    const bool wasArmed = armed_ != 0;
    const bool between = dragStarted_ != 0;
    if (between)
        if (InternalDrag* drag = GetApplicationInternalDrag())
            drag->End();
    armed_ = 0;
    dragStarted_ = 0;
    SetCursorShape(0);
    if (!wasArmed || message == nullptr || model_ == nullptr)
        return;
    if (between) {
        SlideShowViewCore* target = SlideShowCoreAt(lastScreen_);
        if (target != nullptr && target != this && target->GetModel() != nullptr) {
            SlideShowModel* other = target->GetModel();
            // Slides pass only between shows of equal slide size; otherwise the user is told and
            // neither model is touched.
            if (other->GetSlideWidth() != model_->GetSlideWidth() ||
                other->GetSlideHeight() != model_->GetSlideHeight()) {
                ShowMessageText(kSlideSizeMismatchText);
                return;
            }
            DragRecord record;
            record.sourceValue3 = current_;
            record.target = target;
            record.dropKind = kDropOnSlideShow;
            // Only the low 31 bits of the address are kept, which makes a non-negative tag that
            // cannot be relied on as a pointer.
            record.sourceValue = static_cast<int32_t>(reinterpret_cast<intptr_t>(this) & 0x7FFFFFFF);
            POINT p = target->ClientPoint(lastScreen_);
            record.dropX = static_cast<int16_t>(p.x);
            record.dropY = static_cast<int16_t>(p.y);
            record.pageItem = model_->SlideAt(current_);
            target->AcceptSlideDrop(&record);
        }
        return;
    }
    if (!IsPointInView(lastScreen_))
        return;
    const POINT point{message->point.x, message->point.y};
    const int position = InsertionPosition(point);
    // No move is wanted. The selection is reset before selecting again, because SelectSlide
    // ignores a selected slide and would not redraw its frame.
    if (position == current_ || position == 0) {
        EraseMarker();
        const int n = current_;
        ResetSelection();
        SelectSlide(n);
        return;
    }
    const int from = current_;
    EraseMarker();
    model_->MoveSlide(from, position);
    // Taking the slide out shifts the later ones down by one. Moving slide 2 to before slide 5
    // leaves it as number 4, while moving slide 5 to before slide 2 makes it number 2.
    const int now = position > from ? position - 1 : position;
    current_ = static_cast<int16_t>(now);
    // Cleared without painting over the old frame, since Refresh invalidates the view; the frame
    // is drawn at the new place afterwards.
    selected_.clear();
    Refresh();
    SelectSlide(now);
}

// The cell hit only decides whether the dialog opens; SlideOptions then works on the selected
// slide.
void SlideShowViewCore::NotifyLeftDoubleClick(const ViewMouseMessage* message)
{
    if (model_ == nullptr || message == nullptr || !HasSelection())
        return;
    const POINT point{message->point.x, message->point.y};
    for (int n = FirstVisibleSlide(); n <= LastVisibleSlide(); ++n) {
        RECT cell{};
        if (CellRect(n, &cell) && Inside(cell, point)) {
            SlideOptions(0);
            return;
        }
    }
}

// The point is in client coordinates, like the cell rectangles. Any selection is dropped while
// something is dragged over the view.
void SlideShowViewCore::TrackDropPoint(POINT point)
{
    ResetSelection();
    const int position = InsertionPosition(point);
    if (position != marker_)
        SetMarker(position);
}

// ---- Drops ---------------------------------------------------------------------------

int SlideShowViewCore::AddDroppedImage(DragRecord* drag)
{
    if (model_ == nullptr || drag == nullptr || drag->sourceImage == nullptr)
        return 0;
    SlideDrop drop;
    drop.picture = drag->sourceImage;
    drop.point = POINT{drag->dropX, drag->dropY};
    // Catalog entries arrive one at a time: each goes after the one before,
    // and the first asks for room for all of them.
    if (drag->catalogEntries != 0) {
        // handedCount counts from 1 and the index from 0, so the third entry gets index 2. The
        // position comes from the entry before, stored below after each successful add.
        drop.index = std::max(drag->handedCount - 1, 0);
        drop.position = dropPosition_;
        drop.adding = std::max<int16_t>(drag->leftCount, 1);
    }
    if (!model_->AddSlideFromImage(drop))
        return 0;
    dropPosition_ = drop.position;
    ResetSelection();
    Refresh();
    EraseMarker();
    return 1;
}

// pageItem must point to a SlideItem, as it is cast without a check; the left-button release
// handler fills it from the source model. A refused drop returns 0 with selection and marker
// unchanged.
int SlideShowViewCore::AcceptSlideDrop(DragRecord* drag)
{
    if (model_ == nullptr || drag == nullptr || drag->pageItem == nullptr)
        return 0;
    SlideDrop drop;
    drop.sourceSlide = static_cast<SlideItem*>(drag->pageItem);
    drop.point = POINT{drag->dropX, drag->dropY};
    if (!model_->DropSlide(drop))
        return 0;
    ResetSelection();
    EraseMarker();
    Refresh();
    return 1;
}

// ---- Commands ------------------------------------------------------------------------

void SlideShowViewCore::DeleteSelectedSlide()
{
    if (model_ == nullptr || !HasSelection())
        return;
    // The number is read before the selection is cleared, and the selection is cleared before the
    // model changes, so it cannot name a slide that has moved up into the gap.
    const int n = FirstSelected();
    selected_.clear();
    model_->DeleteSlide(n);
    current_ = 0;
    Refresh();
}

void SlideShowViewCore::CopySelectedSlide()
{
    if (model_ != nullptr && HasSelection())
        model_->CopySlide(FirstSelected());
}

void SlideShowViewCore::CutSelectedSlide()
{
    if (model_ == nullptr || !HasSelection())
        return;
    // Copying comes first, because deleting clears the selection that says which slide is meant.
    model_->CopySlide(FirstSelected());
    DeleteSelectedSlide();
}

void SlideShowViewCore::PasteSlides()
{
    if (model_ == nullptr)
        return;
    // Without a selection the slide count is passed, which is 0 for an empty show.
    const int at = HasSelection() ? FirstSelected() : model_->GetCount();
    model_->PasteSlide(at);
    selected_.clear();
    Refresh();
}

void SlideShowViewCore::SlideOptions(int kind)
{
    if (model_ != nullptr && HasSelection())
        if (model_->SlideOptionsDialog(FirstSelected(), kind))
            Refresh();
}

// True means the command belongs to this view, even if it had nothing to act on; false leaves it
// to the caller. UpdateCommand must know the same commands.
bool SlideShowViewCore::RunCommand(UINT id)
{
    switch (id) {
    case kCommandSlideDelete: DeleteSelectedSlide(); return true;
    case kCommandSlideCopy: CopySelectedSlide(); return true;
    case kCommandSlideCut: CutSelectedSlide(); return true;
    case kCommandSlidePaste: PasteSlides(); return true;
    case kCommandSlideOptions: SlideOptions(0); return true;
    case kCommandSlideTiming: SlideOptions(2); return true;
    case kCommandSlideSelectNone: ClearSelection(); return true;
    default: return false;
    }
}

bool SlideShowViewCore::UpdateCommand(UINT id, CCmdUI* ui)
{
    switch (id) {
    case kCommandSlideDelete:
    case kCommandSlideCopy:
    case kCommandSlideCut:
    case kCommandSlideOptions:
    case kCommandSlideTiming:
    case kCommandSlideSelectNone: Enable(ui, HasSelection() != 0); return true;
    case kCommandSlidePaste: Enable(ui, model_ != nullptr && model_->CanPasteSlides() != 0); return true;
    default: return false;
    }
}

void SlideShowViewCore::ShowMessageText(const char* text) { AfxMessageBox(text, MB_OK); }

// ---- Printing ------------------------------------------------------------------------

int SlideShowViewCore::PrintGrid(int destination)
{
    const int count = model_ != nullptr ? model_->GetCount() : 0;
    if (count <= 0)
        return 0;
    PrintRequest request;
    request.documentName = model_->GetName();
    if (!PreparePrintLayout(&request, kPrintKindSlideGrid, nullptr, nullptr, destination))
        return 0;

    // Printing borrows the view's layout fields so that CellRect and the visible range work for a
    // page. They must be restored on every way out from here on, or the view would go on with the
    // page's grid.
    const int32_t savedFirst = firstRow_, savedEnd = endRow_;
    const int16_t savedColumns = columns_, savedVisible = visibleRows_, savedTotal = totalRows_;
    const int dpiX = std::max<int>(1, request.printerDpiX), dpiY = std::max<int>(1, request.printerDpiY);
    // Page pixels become units of 1/72 inch, the scale in which cells are laid out: 4800 pixels at
    // 600 dots per inch give 576.
    int16_t width = static_cast<int16_t>(std::clamp(request.pageWidthPixels * 72 / dpiX, 1, 32767));
    int16_t height = static_cast<int16_t>(std::clamp(request.pageHeightPixels * 72 / dpiY, 1, 32767));
    LayoutGrid(&width, &height);
    const int perPage = std::max(1, columns_ * visibleRows_);
    // Rounded up, so 25 slides at 12 a page take (25 + 11) / 12 = 3 pages.
    const int pages = (count + perPage - 1) / perPage;
    SetFirstVisibleRow(0);

    int printed = 0;
    bool stop = false;
    for (int page = 0; page < pages && !stop; ++page) {
        if (page > 0 && GetNextPrintBand(&request) < 1)
            break;
        // A page is printed in one or more bands, and each band draws only the cells that touch
        // it. A result of 1 brings another band of the same page, a negative one stops the job,
        // and anything else ends the page.
        for (;;) {
            const ShortRect& b = request.bandRect;
            const RECT band{b.left * 72 / dpiX, b.top * 72 / dpiY, b.right * 72 / dpiX, b.bottom * 72 / dpiY};
            for (int n = FirstVisibleSlide(); n <= LastVisibleSlide() && !stop; ++n) {
                RECT cell{};
                if (!CellRect(n, &cell) || cell.right <= band.left || cell.left >= band.right ||
                    cell.bottom <= band.top || cell.top >= band.bottom)
                    continue;
                PrintFilledBox(&cell);
                model_->DrawCell(n, 0, nullptr, cell);
                char number[16];
                std::snprintf(number, sizeof number, "%d", n);
                // The number goes into a strip 12 units high along the bottom of the cell, printed
                // after the slide so that it lies on top.
                const RECT strip{cell.left + 3, cell.bottom - 14, cell.right - 3, cell.bottom - 2};
                PrintTextInBox(number, &strip, 0, 10);
                ++printed;
                // A cell that spans two bands is drawn and counted twice, so the percentage is
                // capped at 100. A result of 0 stops the job.
                if (UpdatePrintProgress(std::min(100, printed * 100 / count)) == 0)
                    stop = true;
            }
            if (stop)
                break;
            const int next = GetNextPrintBand(&request);
            if (next == 1)
                continue;
            if (next < 0)
                stop = true;
            break;
        }
        // Unlike scrolling, this does not hold the last page back to a full one: 5 rows at 2 a
        // page start at rows 0, 2 and 4. LastVisibleSlide keeps the short page within the slide
        // count.
        firstRow_ = std::min<int32_t>(firstRow_ + visibleRows_, totalRows_);
        endRow_ = firstRow_ + visibleRows_;
        EndPrintPage();
    }

    firstRow_ = savedFirst;
    endRow_ = savedEnd;
    columns_ = savedColumns;
    visibleRows_ = savedVisible;
    totalRows_ = savedTotal;
    UpdateProgress(kProgressEnd, 0);
    EndPrintJob(stop ? 1 : 0);
    return stop ? 0 : 1;
}
