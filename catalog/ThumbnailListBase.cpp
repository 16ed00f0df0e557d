/*
 * Shows the entries of a content object as a scrolling grid of thumbnail cells and carries out
 * selecting, sorting, opening and saving on them. Entry numbers index the content, while positions
 * are places in the display order kept in order_; cells are laid out by position, but selection,
 * dirty marks and image boxes go by entry number. RebuildEntryArrays sizes these arrays and runs
 * again when the content's list changes. RedrawRect normally just marks cells dirty, and the idle
 * call SelectionStatusText draws them one at a time. Cell sizes come from SetDisplayOptions, which
 * has to run before LayoutGrid.
 */
#include "catalog/ThumbnailListBase.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "catalog/CatalogContent.h"
#include "catalog/ContactSheetContent.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/SortKey.h"
#include "formats/ImageEntry.h"
#include "formats/save/SaveAsDialog.h"
#include "model/CommandUiState.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/WinApp.h"
#include "platform/win/User.h"
#include "services/DynString.h"
#include "services/EngineServices.h"
#include "services/FeedbackDrawing.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "services/SystemEnvironment.h"

namespace {

// Functions supplied from outside, shared by all grids. Each pointer may be null and is tested
// before it is called.
ThumbnailListCalls g_calls;

// Keeps the idle drawing of every core from running inside itself (a
// thumbnail being drawn may pump messages).
bool g_drawingIdleCell = false;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey128 = RGB(128, 128, 128);
constexpr COLORREF kGrey192 = RGB(192, 192, 192);

// Limits a value to 16 bits instead of letting it wrap: 40000 becomes 32767, where a bare cast
// would give -25536 and put the edge on the wrong side.
int16_t Narrow(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Right and bottom edges are exclusive, so rectangles that merely touch, 0 to 10 and 10 to 20, do
// not meet. An empty rectangle strictly inside another one does count as meeting it.
bool Meets(const ShortRect& a, const ShortRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The selection band keeps its starting corner in left and top, so dragging up or left leaves it
// reversed. It has to pass through here before it is drawn or compared.
ShortRect Normalised(const ShortRect& r)
{
    return ShortRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                     std::max(r.top, r.bottom));
}

// Gives an empty string when the resource cannot be loaded. A format string that is missing
// therefore yields an empty status text.
std::string ResourceText(UINT id)
{
    char text[256] = {};
    if (LoadResourceString(id, text, sizeof text) <= 0)
        return {};
    return text;
}

COLORREF LightColour() { return UseNewShellLook() ? GetSysColor(COLOR_BTNHIGHLIGHT) : kWhite; }
COLORREF DarkColour() { return UseNewShellLook() ? GetSysColor(COLOR_BTNSHADOW) : kGrey128; }
COLORREF FaceColour() { return UseNewShellLook() ? GetSysColor(COLOR_BTNFACE) : kGrey192; }

void Line(const ImageWindowRecord* record, int x1, int y1, int x2, int y2, COLORREF colour)
{
    DrawColorLine(record, Narrow(x1), Narrow(y1), Narrow(x2), Narrow(y2), GetRValue(colour), GetGValue(colour),
                  GetBValue(colour));
}

// The state may be null, and it may come without a commandUi. The flag in the record is set in
// either of the cases that have a record.
void ApplyEnabled(CommandUiState* state, bool enabled)
{
    if (state == nullptr)
        return;
    state->enabled = enabled ? 1 : 0;
    if (state->commandUi != nullptr)
        state->commandUi->Enable(enabled ? TRUE : FALSE);
}

void ApplySortState(CommandUiState* state, bool checked)
{
    ApplyEnabled(state, true);
    if (state == nullptr)
        return;
    state->checkState = checked ? 1 : 0;
    if (state->commandUi != nullptr)
        state->commandUi->SetCheck(checked ? 1 : 0);
}

} // namespace

// Copies the table, so the caller's record need not stay alive. Null puts back a table without
// functions.
void SetThumbnailListCalls(const ThumbnailListCalls* calls) { g_calls = calls != nullptr ? *calls : ThumbnailListCalls{}; }
const ThumbnailListCalls& GetThumbnailListCalls() { return g_calls; }

UINT FileTypeNameString(int fileType)
{
    switch (fileType) {
    case 0: return 8600;
    case 2: return 8602;
    case 3: return 8607;
    case 4:
    case 14: return 8608;
    case 6: return 8603;
    case 7: return 8601;
    case 8: return 8606;
    case 10: return 8605;
    case 11: return 8604;
    case 24: return 8609;
    case 25: return 8610;
    case 26: return 8611;
    default: return kStringUnknownFileType;
    }
}

UINT EntryKindNameString(int32_t kind)
{
    switch (kind) {
    case 12: return 8615;
    case 13: return 8616;
    case 14: return 8623;
    case 15: return 8624;
    default: return kStringUnknownKind;
    }
}

// The unit changes at 1024 and 1048576 bytes, and the number is padded to six places: 1536 gives "
// 1.50 KB", while 1023 stays "1023 bytes".
void FormatByteCount(double bytes, char* buffer, size_t size)
{
    if (bytes >= 1048576.0)
        std::snprintf(buffer, size, "%6.2f MB", bytes / 1048576.0);
    else if (bytes >= 1024.0)
        std::snprintf(buffer, size, "%6.2f KB", bytes / 1024.0);
    else
        std::snprintf(buffer, size, "%d bytes", static_cast<int>(bytes));
}

// ---- Life ---------------------------------------------------------------------

ThumbnailListBase::ThumbnailListBase() { ThumbnailListBase::Reset(); }

ThumbnailListBase::~ThumbnailListBase() = default;

int ThumbnailListBase::ImageResolutionOn() const
{
    return g_calls.imageResolutionSetting != nullptr && g_calls.imageResolutionSetting() != 0;
}

// Puts the grid back to having no content, no arrays and sorting by name. The content is merely
// let go, not deleted. While the constructor runs, the virtual SetDisplayOptions call below
// reaches this class's version; in a later Reset it reaches an override.
void ThumbnailListBase::Reset()
{
    ViewCoreBase::Reset();
    selectedCount_ = 0;
    content_ = nullptr;
    sortOrder_ = kSortByName;
    openFlag_ = ImageResolutionOn() ? 0 : 1;
    bandActive_ = 0;
    bandShown_ = 0;
    selectionChanged_ = 1;
    focus_ = -1;
    order_.reset();
    selection_.reset();
    dirty_.reset();
    // A null imageRects_ is the sign that the arrays are not built yet. PrepareForDrawing and
    // RedrawRect test it to decide whether a rebuild is due.
    imageRects_.reset();
    arraySize_ = 0;
    anyDirty_ = 0;
    int32_t small = 0;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, nullptr, nullptr, &colour);
    SetDisplayOptions(small, colour);
}

void ThumbnailListBase::Activate()
{
    ViewCoreBase::Activate();
    // Makes the next idle call publish the status text again, since Deactivate wiped the text when
    // the view lost its turn.
    selectionChanged_ = 1;
}

void ThumbnailListBase::Deactivate()
{
    ViewCoreBase::Deactivate();
    if (ImagingAppServices* services = GetAppServices()) {
        services->ClearStatusText();
        // The description of the pictures went to the first pane, which
        // the clearing above leaves alone: it goes back to the idle text,
        // so it does not stand under the next active window.
        services->RestoreStatusText();
    }
}

// ---- Geometry -------------------------------------------------------------------

void ThumbnailListBase::SetDisplayOptions(int32_t small, COLORREF highlight)
{
    // The number and name flags are read from the settings here and not passed in, so they have to
    // be fetched before the row gap is worked out from them.
    GetContactSheetLabelSettings(nullptr, &numberFlag_, &nameFlag_, nullptr);
    small_ = small != 0 ? 1 : 0;
    columnGap_ = kThumbnailColumnGap;
    if (small_) {
        cellWidth_ = cellHeight_ = kSmallCellSide;
        thumbnailWidth_ = thumbnailHeight_ = kSmallThumbnailSide;
        rowGap_ = kSmallRowGap;
        // The small row gap has room for both label lines. Each label that is switched off gives
        // back 10 pixels.
        if (!numberFlag_)
            rowGap_ = static_cast<int16_t>(rowGap_ - 10);
        if (!nameFlag_)
            rowGap_ = static_cast<int16_t>(rowGap_ - 10);
    } else {
        cellWidth_ = cellHeight_ = kLargeCellSide;
        thumbnailWidth_ = thumbnailHeight_ = kLargeThumbnailSide;
        const int16_t line = GetTextLineHeight();
        // The large format needs 8 pixels between rows plus a text line when names are shown. With
        // a line of 16 the gap is 24 with names and 8 without.
        rowGap_ = static_cast<int16_t>(line + 8 - (nameFlag_ ? 0 : line));
    }
    highlight_ = highlight;
}

int ThumbnailListBase::GetEntryCount() const
{
    if (content_ == nullptr)
        return 0;
    return std::max<int>(content_->GetListCount(), 0);
}

// Works out columns and rows for the given size, then writes back the size that whole cells fill.
// Answers 1 when all rows are visible. With cells of 100, gaps of 10 and a width of 340, (340 -
// 10) / 110 gives 3 columns; 10 entries then need (10 + 2) / 3 = 4 rows.
int ThumbnailListBase::LayoutGrid(int16_t* width, int16_t* height, int)
{
    const int count = GetEntryCount();
    const int w = width != nullptr ? *width : 0;
    const int h = height != nullptr ? *height : 0;
    // One gap is taken off first because there is a gap on both sides of the row, one more than
    // there are columns. The minimum of 1 keeps CellOfPosition from dividing by zero in a very
    // narrow window.
    int columns = std::max(1, (w - columnGap_) / (cellWidth_ + columnGap_));
    int visible = std::max(1, (h - rowGap_) / (cellHeight_ + rowGap_));
    int total = 1;
    if (columns < count) {
        total = (count + columns - 1) / columns;
        visible = std::min(visible, total);
    } else {
        // All entries fit in one row, which also covers an empty grid. Both counts become 1, so no
        // scrolling remains.
        total = visible = 1;
    }
    columns_ = Narrow(columns);
    visibleRows_ = Narrow(visible);
    totalRows_ = Narrow(total);
    // A larger window or a shorter list can leave the old scroll position past the end, so it is
    // pulled back to the last row that still fills the view.
    firstRow_ = std::clamp<int32_t>(firstRow_, 0, std::max(0, total - visible));
    firstRowBelow_ = firstRow_ + visibleRows_;
    if (width != nullptr)
        *width = Narrow(columnGap_ + (cellWidth_ + columnGap_) * columns);
    if (height != nullptr)
        *height = Narrow(rowGap_ + (cellHeight_ + rowGap_) * visible);
    return visible == total ? 1 : 0;
}

void ThumbnailListBase::OnSize(int width, int height)
{
    display_.clientRect = ShortRect(0, 0, Narrow(width), Narrow(height));
    // LayoutGrid overwrites the sizes it gets, so it works on copies and clientRect keeps the real
    // window size.
    int16_t w = Narrow(width), h = Narrow(height);
    LayoutGrid(&w, &h, 0);
    UpdateScrollBar();
}

// Sets the scroll position without drawing; the caller invalidates the view. With 10 rows and 4
// visible, the first row is held between 0 and 6. firstRowBelow_ has to move along, because the
// hit test and the drawing take their last position from it.
void ThumbnailListBase::ScrollToRow(int row)
{
    firstRow_ = std::clamp<int32_t>(row, 0, std::max(0, totalRows_ - visibleRows_));
    firstRowBelow_ = firstRow_ + visibleRows_;
}

ShortRect ThumbnailListBase::CellOfPosition(int position) const
{
    // Counts from the first visible row. With 3 columns and firstRow_ at 2, position 7 gives 1,
    // which is the second cell of the top row. CellShift then moves the cell left for formats that
    // need it.
    const int k = position - firstRow_ * columns_;
    const int column = k % columns_;
    const int row = k / columns_;
    const int left = columnGap_ + (cellWidth_ + columnGap_) * column - CellShift();
    const int top = rowGap_ + (cellHeight_ + rowGap_) * row;
    return ShortRect(Narrow(left), Narrow(top), Narrow(left + cellWidth_), Narrow(top + cellHeight_));
}

int ThumbnailListBase::GetCellRect(int entry, ShortRect* rect)
{
    const int count = GetEntryCount();
    // An empty grid answers 1 but leaves the rectangle untouched, so callers that use the
    // rectangle test the entry count as well.
    if (count == 0)
        return 1;
    const int p = GetPositionOfEntry(entry);
    const int first = firstRow_ * columns_;
    const int last = std::min(firstRowBelow_ * columns_ - 1, count - 1);
    // Entries scrolled out of view end here, and so does an entry without a position, since its -1
    // lies before the first visible cell.
    if (p < first || p > last)
        return 0;
    if (rect != nullptr)
        *rect = CellOfPosition(p);
    return 1;
}

// Finds the first and last visible positions the rectangle touches. Positions run row by row, so
// the range can hold untouched cells: with 3 columns, a band down the middle of two rows gives 1
// to 4, although 2 and 3 lie outside it. Callers that need exact cells test each one again.
int ThumbnailListBase::FindPositionsInRect(const ShortRect& rect, int* first, int* last)
{
    const ShortRect& area = display_.clientRect;
    const ShortRect clipped(std::max(rect.left, area.left), std::max(rect.top, area.top),
                            std::min(rect.right, area.right), std::min(rect.bottom, area.bottom));
    // Nothing is left inside the window. This test is needed because Meets would accept an empty
    // rectangle lying within a cell.
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return 0;
    const int count = GetEntryCount();
    const int from = firstRow_ * columns_;
    const int to = std::min(firstRowBelow_ * columns_ - 1, count - 1);
    int found = 0;
    for (int p = from; p <= to; ++p) {
        if (!Meets(CellOfPosition(p), clipped))
            continue;
        if (!found && first != nullptr)
            *first = p;
        if (last != nullptr)
            *last = p;
        found = 1;
    }
    return found;
}

// ---- Display order ---------------------------------------------------------------

int ThumbnailListBase::GetPositionOfEntry(int entry) const
{
    // Before the arrays are built, entries stand in content order, so position and entry number
    // are the same.
    if (order_ == nullptr)
        return entry >= 0 && entry < GetEntryCount() ? entry : -1;
    const int count = std::min(GetEntryCount(), arraySize_);
    for (int p = 0; p < count; ++p)
        if (order_[p] == entry)
            return p;
    return -1;
}

int ThumbnailListBase::GetEntryAtPosition(int position) const
{
    const int count = GetEntryCount();
    if (position < 0 || position >= count)
        return -1;
    if (order_ == nullptr)
        return position;
    // The content may have grown since the arrays were built. Positions past the old size have no
    // entry yet and give -1.
    return position < arraySize_ ? order_[position] : -1;
}

// Makes new arrays for the current list, then sorts and lays out. The selection and focus are
// dropped, because the old entry numbers may now name other entries. One slot is the least, so the
// arrays exist even for an empty list.
void ThumbnailListBase::RebuildEntryArrays()
{
    const int n = std::max(GetEntryCount(), 1);
    order_.reset(new int16_t[n]);
    selection_.reset(new int16_t[n]);
    // This array may be missing when memory is short. RedrawRect then draws its cells at once
    // instead of marking them.
    dirty_.reset(new (std::nothrow) uint8_t[n]());
    imageRects_.reset(new ShortRect[n]);
    arraySize_ = n;
    // Content order is the starting point and stays in force when SortEntries finds no usable sort
    // key.
    for (int i = 0; i < n; ++i)
        order_[i] = static_cast<int16_t>(i);
    selectedCount_ = 0;
    focus_ = -1;
    anyDirty_ = 0;
    selectionChanged_ = 1;
    SortEntries();
    RefreshLayout();
    UpdateScrollBar();
}

// Builds the order afresh by inserting entries 0, 1, 2 and so on, each before the first one it
// precedes. Entries that compare equal keep their content order. For the names b, c, a the array
// goes from 0 to 0 1 and then to 2 0 1. The time grows with the square of the count.
template <class Precedes>
void ThumbnailListBase::InsertionSort(Precedes precedes)
{
    const int count = std::min(GetEntryCount(), arraySize_);
    if (count <= 0 || order_ == nullptr)
        return;
    const int16_t level = PushProgressStage(1);
    BeginProgress(level, kStringSortingEntries);
    order_[0] = 0;
    for (int c = 1; c < count; ++c) {
        int at = c;
        for (int p = 0; p < c; ++p) {
            if (precedes(c, order_[p])) {
                at = p;
                break;
            }
        }
        // Moves the tail up by one from the end backwards, so that no number is overwritten before
        // it has been copied.
        for (int p = c; p > at; --p)
            order_[p] = order_[p - 1];
        order_[at] = static_cast<int16_t>(c);
        UpdateProgress(kProgressUpdate, static_cast<int16_t>(c * 100 / count));
    }
    SetProgressDepth(level);
    SetProgressText("");
    EndProgressTitle();
    UpdateProgress(kProgressEnd, 0);
}

void ThumbnailListBase::SortWithComparator(SortKey& key)
{
    InsertionSort([&key](int c, int e) { return key.Precedes(c, e) != 0; });
}

void ThumbnailListBase::SortWithFunction(int (*precedes)(ThumbnailListBase*, int, int))
{
    if (precedes == nullptr)
        return;
    InsertionSort([this, precedes](int c, int e) { return precedes(this, c, e) != 0; });
}

void ThumbnailListBase::SortEntries()
{
    // Content of null or an order outside this range leaves the present arrangement alone, as does
    // a key that cannot be prepared below.
    if (content_ == nullptr || sortOrder_ < kSortByName || sortOrder_ > kSortBySize)
        return;
    std::unique_ptr<SortKey> key = MakeSortKey(sortOrder_, content_);
    if (key != nullptr && key->Prepare())
        SortWithComparator(*key);
}

void ThumbnailListBase::SortByOrder(int32_t order)
{
    // Choosing the order already in use does nothing. Otherwise the selection survives the sort,
    // because it holds entry numbers and not positions.
    if (sortOrder_ == order)
        return;
    sortOrder_ = order;
    SortEntries();
    InvalidateView();
}

void ThumbnailListBase::SortByDate() { SortByOrder(kSortByDate); }
void ThumbnailListBase::SortByName() { SortByOrder(kSortByName); }
void ThumbnailListBase::SortByType() { SortByOrder(kSortByType); }
void ThumbnailListBase::SortBySize() { SortByOrder(kSortBySize); }

// ---- Drawing -----------------------------------------------------------------------

void ThumbnailListBase::PrepareForDrawing()
{
    // The label settings are shared with other grids and may have changed since the last drawing,
    // so the sizes are fetched again.
    int32_t small = 0;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, nullptr, nullptr, &colour);
    SetDisplayOptions(small, colour);
    if (imageRects_ == nullptr)
        RebuildEntryArrays();
}

int ThumbnailListBase::IsCellDirty(int entry) const
{
    return dirty_ != nullptr && entry >= 0 && entry < arraySize_ && dirty_[entry] != 0;
}

// The box is relative to the corner of the cell, so it stays valid when the grid scrolls. The
// caller adds the corner from GetCellRect.
ShortRect ThumbnailListBase::GetImageRect(int entry) const
{
    if (imageRects_ == nullptr || entry < 0 || entry >= arraySize_)
        return {};
    return imageRects_[entry];
}

void ThumbnailListBase::RedrawRect(const ShortRect* rect)
{
    // Has to come first: a rebuild changes the count, the order and the layout that the lines
    // below rely on.
    if (content_ != nullptr && content_->GetListChangedFlag() && content_->CheckForOutsideChanges())
        RebuildEntryArrays();
    if (imageRects_ == nullptr)
        PrepareForDrawing();
    firstRowBelow_ = firstRow_ + visibleRows_;
    const int count = GetEntryCount();
    const int from = firstRow_ * columns_;
    const int to = std::min(firstRowBelow_ * columns_ - 1, count - 1);
    for (int p = from; p <= to; ++p) {
        const int entry = GetEntryAtPosition(p);
        if (entry < 0)
            continue;
        ShortRect cell = CellOfPosition(p);
        // Labels hang below the cell, so its depth is extended before the test. Otherwise a
        // damaged label whose cell is intact would not be drawn again.
        cell.bottom = Narrow(cell.bottom + kCellLabelDepth);
        if (rect != nullptr && !Meets(cell, *rect))
            continue;
        // Marks the cell for the idle call or DrawDirtyCellsNow. It is drawn directly just when
        // there is no slot to mark.
        if (dirty_ != nullptr && entry < arraySize_) {
            dirty_[entry] = 1;
            anyDirty_ = 1;
        } else {
            DrawCellNow(entry);
        }
    }
}

// Draws every waiting cell in one go, in display order. Nothing is drawn while the list is flagged
// as changed, since the entry numbers may no longer fit; the marks then stay. Marks of cells
// outside the view are cleared without drawing, and RedrawRect sets them again once the cells
// scroll in.
void ThumbnailListBase::DrawDirtyCellsNow()
{
    if (!anyDirty_ || dirty_ == nullptr || content_ == nullptr || content_->GetListChangedFlag())
        return;
    const int count = std::min(GetEntryCount(), arraySize_);
    for (int p = 0; p < count; ++p) {
        const int entry = GetEntryAtPosition(p);
        if (entry < 0 || entry >= arraySize_ || dirty_[entry] == 0)
            continue;
        DrawCellNow(entry);
        dirty_[entry] = 0;
    }
    anyDirty_ = 0;
}

void ThumbnailListBase::DrawCellNow(int entry)
{
    ShortRect cell;
    if (GetEntryCount() == 0 || GetCellRect(entry, &cell) == 0)
        return;
    DrawCellFrame(entry, cell);
    DrawSelectionFrame(entry, cell);
    DrawEntryImage(entry, cell);
}

void ThumbnailListBase::DrawCellFrame(int entry, const ShortRect& cell)
{
    const COLORREF light = LightColour();
    const COLORREF dark = DarkColour();
    Line(&display_, cell.left, cell.top, cell.right, cell.top, light);
    Line(&display_, cell.left, cell.top, cell.left, cell.bottom, light);
    // The right and bottom edges are exclusive, so the dark lines run one pixel inside them.
    Line(&display_, cell.right - 1, cell.top, cell.right - 1, cell.bottom, dark);
    Line(&display_, cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, dark);

    const int16_t left = Narrow(cell.left + 3);
    const int16_t right = Narrow(cell.right - 3);
    const int16_t line = GetTextLineHeight();
    if (numberFlag_) {
        char number[16];
        // Shows the entry number counted from 1, not the position, so an entry keeps its number
        // when the sort order changes.
        std::snprintf(number, sizeof number, "%d", entry + 1);
        // Small cells have no room inside and carry the number underneath. Large cells carry it
        // within their bottom edge.
        const ShortRect at = small_ ? ShortRect(left, Narrow(cell.bottom + 3), right, Narrow(cell.bottom + 15))
                                    : ShortRect(left, Narrow(cell.bottom - 14), right, Narrow(cell.bottom - 2));
        DrawLabelText(number, at);
    }
    if (nameFlag_) {
        char name[256] = {};
        GetEntryLabel(entry, name, sizeof name);
        ShortRect at = small_ ? ShortRect(left, Narrow(cell.bottom + 3), right, Narrow(cell.bottom + 15))
                              : ShortRect(left, Narrow(cell.bottom + 3), right, Narrow(cell.bottom + 3 + line + 3));
        // In small cells both labels start from the same place under the cell, so the name moves
        // down by 11 pixels when the number is shown too.
        if (small_ && numberFlag_) {
            at.top = Narrow(at.top + 11);
            at.bottom = Narrow(at.bottom + 11);
        }
        DrawLabelText(name, at);
    }
}

void ThumbnailListBase::DrawSelectionFrame(int entry, const ShortRect& cell)
{
    // An entry that is not selected gets a frame in the face colour, which wipes out an earlier
    // highlight. The selection therefore has to be changed before this is called.
    const COLORREF colour = IsEntrySelected(static_cast<int16_t>(entry)) ? highlight_ : FaceColour();
    DrawColorFrame(&display_, Narrow(cell.left - 3), Narrow(cell.top - 3), Narrow(cell.right + 3),
                   Narrow(cell.bottom + 3), GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

ShortRect ThumbnailListBase::CentreImageBox(const ShortRect& cell) const
{
    // Half of the spare room goes to each side: a thumbnail of 80 in a cell of 100 starts 10
    // pixels in.
    const int left = cell.left + (cell.right - cell.left - thumbnailWidth_) / 2;
    const int top = cell.top + (cell.bottom - cell.top - thumbnailHeight_) / 2;
    return ShortRect(Narrow(left), Narrow(top), Narrow(left + thumbnailWidth_), Narrow(top + thumbnailHeight_));
}

void ThumbnailListBase::DrawEntryImage(int entry, const ShortRect& cell)
{
    if (content_ == nullptr)
        return;
    const ShortRect box = CentreImageBox(cell);
    // Goes in as the full thumbnail box and is read back after DrawItem as the area the picture
    // covers. The frame and the stored image box follow that area.
    RECT covered{box.left, box.top, box.right, box.bottom};
    content_->DrawItem(&display_, entry, &covered);
    const ShortRect drawn = ShortRect::FromRect(covered);
    if (imageRects_ != nullptr && entry >= 0 && entry < arraySize_)
        imageRects_[entry] = ShortRect(Narrow(drawn.left - cell.left), Narrow(drawn.top - cell.top),
                                       Narrow(drawn.right - cell.left), Narrow(drawn.bottom - cell.top));
    DrawImageFrame(drawn);
}

// Dark lines at the top left and light ones at the bottom right, the reverse of the cell frame,
// make the picture look sunken. They lie one pixel outside the picture.
void ThumbnailListBase::DrawImageFrame(const ShortRect& covered)
{
    const int l = covered.left - 1, t = covered.top - 1, r = covered.right + 1, b = covered.bottom + 1;
    const COLORREF light = LightColour();
    const COLORREF dark = DarkColour();
    Line(&display_, l, t, r, t, dark);
    Line(&display_, l, t, l, b, dark);
    Line(&display_, r - 1, t, r - 1, b, light);
    Line(&display_, l, b - 1, r, b - 1, light);
}

// Drawing inverts the pixels, so a second call with the same band_ restores them. The outline has
// to be taken off before band_ changes or cells beneath it are drawn, or traces remain.
void ThumbnailListBase::ToggleBandOutline()
{
    if (!bandActive_)
        return;
    const ShortRect r = Normalised(band_);
    DrawFeedbackRect(&display_, r.left, r.top, r.right, r.bottom, kFeedbackInvert, 1);
    bandShown_ = !bandShown_;
}

// ---- Idle call and status text --------------------------------------------------------

void ThumbnailListBase::GetEntryLabel(int entry, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    if (content_ != nullptr)
        content_->GetItemFileNameText(entry, buffer, size);
}

// Describes the one selected entry, or gives the total size and count of several. With nothing
// selected it adds up all entries of the content.
void ThumbnailListBase::PublishStatusText()
{
    char text[512] = {};
    char size[64] = {};
    if (selectedCount_ == 1 && content_ != nullptr) {
        const int entry = selection_[0];
        char label[256] = {};
        GetEntryLabel(entry, label, sizeof label);
        const int32_t kind = content_->GetItemKind(entry);
        if (kind == kEntryKindImage) {
            MediaFile* item = content_->GetItem(entry);
            ImageEntry* image = item != nullptr ? item->AsImageEntry() : nullptr;
            // A picture that cannot be had gives type -1, which FileTypeNameString answers with
            // the name for unknown types.
            const int type = image != nullptr ? image->GetFileType() : -1;
            const std::string name = ResourceText(FileTypeNameString(type)).substr(0, 80);
            // The format comes from the string table, so a changed or translated string has to
            // take the label, width, height and type name in just this order.
            std::snprintf(text, sizeof text, ResourceText(kStringStatusOneImage).c_str(), label,
                          image != nullptr ? image->GetWidth() : 0, image != nullptr ? image->GetHeight() : 0,
                          name.c_str());
        } else {
            const std::string name = ResourceText(EntryKindNameString(kind)).substr(0, 90);
            std::snprintf(text, sizeof text, ResourceText(kStringStatusOneEntry).c_str(), label, name.c_str());
        }
    } else {
        // A double holds totals well beyond the 32-bit range, and FormatByteCount takes one.
        double sum = 0;
        const bool several = selectedCount_ > 1;
        const int count = several ? selectedCount_ : GetEntryCount();
        for (int i = 0; i < count && content_ != nullptr; ++i)
            sum += content_->GetItemFileSize(several ? selection_[i] : i);
        FormatByteCount(sum, size, sizeof size);
        std::snprintf(text, sizeof text,
                      ResourceText(several ? kStringStatusSelection : kStringStatusAllEntries).c_str(), size, count);
    }
    if (ImagingAppServices* services = GetAppServices()) {
        const DynString status(text);
        services->ShowStatusString(&status);
    }
}

// Publishes a changed status text, then draws at most one dirty cell per call, so the program can
// handle input between cells. When nothing was drawn, it may look for changes made to the list
// from outside.
void ThumbnailListBase::SelectionStatusText()
{
    // The flag stays set while the view is disabled, so the text is published once the view is
    // enabled again.
    if (selectionChanged_ && IsEnabled()) {
        PublishStatusText();
        selectionChanged_ = 0;
    }
    if (g_drawingIdleCell)
        return;
    g_drawingIdleCell = true;
    bool drew = false;
    if (anyDirty_ && dirty_ != nullptr && content_ != nullptr && !content_->GetListChangedFlag()) {
        const int count = std::min(GetEntryCount(), arraySize_);
        for (int p = 0; p < count; ++p) {
            const int entry = GetEntryAtPosition(p);
            if (entry < 0 || entry >= arraySize_ || dirty_[entry] == 0)
                continue;
            // Drawing a cell under the inverted band outline would spoil it, so the outline comes
            // off first and goes back afterwards. The state is remembered because the toggle
            // changes bandShown_.
            const int shown = bandShown_;
            if (shown)
                ToggleBandOutline();
            DrawCellNow(entry);
            if (shown)
                ToggleBandOutline();
            dirty_[entry] = 0;
            drew = true;
            break;
        }
        // A full pass found no marked cell. Just then is the shared flag cleared, so the last cell
        // costs one more call.
        if (!drew)
            anyDirty_ = 0;
    }
    // The content is asked last, after the cheap tests. A list flagged as changed gets here even
    // with dirty cells waiting, because the drawing above is held back until the rebuild.
    if (!drew && (!anyDirty_ || (content_ != nullptr && content_->GetListChangedFlag())) && content_ != nullptr &&
        content_->CheckForOutsideChanges()) {
        RebuildEntryArrays();
        InvalidateView();
    }
    g_drawingIdleCell = false;
}

// ---- Selection -------------------------------------------------------------------------

int ThumbnailListBase::IsEntrySelected(int16_t entry) const
{
    for (int i = 0; i < selectedCount_; ++i)
        if (selection_[i] == entry)
            return 1;
    return 0;
}

// Does not look for duplicates: callers test IsEntrySelected first or use SelectEntryOnce. Entries
// keep the order in which they were added, and opening, saving and mailing follow that order.
void ThumbnailListBase::AddToSelection(int16_t entry)
{
    // The array holds one slot per entry: a full selection takes no more.
    if (selection_ == nullptr || selectedCount_ >= arraySize_)
        return;
    selection_[selectedCount_++] = entry;
    selectionChanged_ = 1;
    ShortRect cell;
    if (GetEntryCount() > 0 && GetCellRect(entry, &cell))
        DrawSelectionFrame(entry, cell);
}

void ThumbnailListBase::RemoveFromSelection(int16_t entry)
{
    for (int i = 0; i < selectedCount_; ++i) {
        if (selection_[i] != entry)
            continue;
        // Closes the gap by moving the later entries down, which keeps their order.
        std::copy(selection_.get() + i + 1, selection_.get() + selectedCount_, selection_.get() + i);
        --selectedCount_;
        selectionChanged_ = 1;
        ShortRect cell;
        if (GetEntryCount() > 0 && GetCellRect(entry, &cell))
            DrawSelectionFrame(entry, cell);
        return;
    }
}

void ThumbnailListBase::ClearSelection()
{
    const int count = selectedCount_;
    // The count goes to zero before the frames are drawn, so DrawSelectionFrame sees the entries
    // as unselected and wipes their highlight. The old numbers are still in the array for the
    // loop.
    selectedCount_ = 0;
    for (int i = 0; i < count; ++i) {
        ShortRect cell;
        if (GetEntryCount() > 0 && GetCellRect(selection_[i], &cell))
            DrawSelectionFrame(selection_[i], cell);
    }
    focus_ = -1;
    selectionChanged_ = 1;
}

void ThumbnailListBase::SelectEntryOnce(int16_t entry)
{
    if (!IsEntrySelected(entry))
        AddToSelection(entry);
}

// Clearing first makes room for every entry and prevents duplicates. Going by position puts the
// selection in display order.
void ThumbnailListBase::SelectAllEntries()
{
    ClearSelection();
    const int count = GetEntryCount();
    for (int p = 0; p < count; ++p) {
        const int entry = GetEntryAtPosition(p);
        if (entry >= 0)
            AddToSelection(static_cast<int16_t>(entry));
    }
}

void ThumbnailListBase::SelectNone() { ClearSelection(); }

// ---- Pointer -------------------------------------------------------------------------------

int ThumbnailListBase::OnButtonDown(const ViewMouseMessage& message)
{
    const ShortPoint pt = message.point;
    const bool shift = (message.flags & kPointerShift) != 0;
    int position = -1;
    // Tests a single pixel. A press between the cells hits none and starts a selection band
    // instead.
    if (!FindPositionsInRect(ShortRect(pt.x, pt.y, Narrow(pt.x + 1), Narrow(pt.y + 1)), &position, nullptr)) {
        band_ = ShortRect(pt.x, pt.y, pt.x, pt.y);
        bandActive_ = 1;
        bandShown_ = 0;
        buttonDown_ = 1;
        ToggleBandOutline();
        return 1;
    }
    const int16_t entry = static_cast<int16_t>(GetEntryAtPosition(position));
    if (!shift) {
        // A plain press on an entry that is already selected leaves the selection alone, so
        // several entries can be dragged together.
        if (!IsEntrySelected(entry)) {
            ClearSelection();
            AddToSelection(entry);
        }
    } else if (IsEntrySelected(entry)) {
        // Shift on a selected entry takes it out and ends the press here, without starting a drag.
        RemoveFromSelection(entry);
        return 0;
    } else {
        AddToSelection(entry);
    }
    buttonDown_ = 1;
    pendingDelivery_ = 0;
    focus_ = entry;
    // When StartEntryDrag takes the entry over, an artificial release goes through OnButtonUp to
    // clear buttonDown_. Without it, later pointer moves would still count as part of a drag.
    if (message.message != WM_RBUTTONDOWN && selectedCount_ == 1 && StartEntryDrag()) {
        ViewMouseMessage release = message;
        release.message = static_cast<uint16_t>(WM_LBUTTONUP);
        OnButtonUp(release);
        return 0;
    }
    SetDragPointer(1);
    return 1;
}

void ThumbnailListBase::OnPointerMove(const ViewMouseMessage& message)
{
    if (!buttonDown_)
        return;
    if (!bandActive_) {
        // A drag of entries is followed in screen coordinates, since the target may lie outside
        // this window. The band further down uses window coordinates.
        TrackDragOut(lastScreen_);
        return;
    }
    // The outline is removed while band_ still has its old values, and drawn again once the new
    // ones are set.
    ToggleBandOutline();
    const ShortRect& area = display_.clientRect;
    const ShortPoint pt = message.point;
    band_.right = std::clamp(pt.x, area.left, area.right);
    const int pitch = RowPitch();
    const int lastRowBottom = rowGap_ + pitch * (visibleRows_ - 1) + cellHeight_;
    if (pt.y < area.top && firstRow_ > 0) {
        ScrollToRow(firstRow_ - 1);
        // The starting edge moves with the cells, so the band stays fixed to the entries where it
        // began. With a pitch of 100, an edge at 50 goes to 150 when scrolling up and to -50 when
        // scrolling down. At most one row is scrolled per pointer move.
        band_.top = Narrow(band_.top + pitch);
        band_.bottom = pt.y;
        InvalidateView();
        UpdateView();
    } else if (pt.y > lastRowBottom && firstRow_ + visibleRows_ < totalRows_) {
        ScrollToRow(firstRow_ + 1);
        band_.top = Narrow(band_.top - pitch);
        band_.bottom = pt.y;
        InvalidateView();
        UpdateView();
    } else {
        band_.bottom = std::clamp(pt.y, area.top, area.bottom);
    }
    ToggleBandOutline();
    SetDragPointer(0);
}

void ThumbnailListBase::OnButtonUp(const ViewMouseMessage& message)
{
    if (!buttonDown_)
        return;
    buttonDown_ = 0;
    const bool shift = (message.flags & kPointerShift) != 0;
    if (!bandActive_) {
        if (pendingDelivery_)
            DeliverSelection();
        pendingDelivery_ = 0;
        return;
    }
    // Has to come before bandActive_ is cleared, because ToggleBandOutline does nothing without an
    // active band and the outline would stay on screen.
    if (bandShown_)
        ToggleBandOutline();
    bandActive_ = 0;
    bandShown_ = 0;
    ShortRect band = Normalised(band_);
    int first = 0, last = 0;
    if (!FindPositionsInRect(band, &first, &last)) {
        if (!shift)
            ClearSelection();
        return;
    }
    const int count = GetEntryCount();
    const int pitch = RowPitch();
    // The search above covers visible rows alone, so rows scrolled off the top are added here.
    // With a pitch of 100, 3 columns, a band top of -150 and first at 7, 150 / 100 + 1 gives 2
    // rows, and first becomes 7 - 6 = 1.
    if (first > 0 && band.top < 0)
        first = std::max(0, first - columns_ * (-band.top / pitch + 1));
    const int edge = rowGap_ + pitch * visibleRows_;
    // The same for rows scrolled off the bottom, counted from the lower edge of the visible rows
    // and limited to the last entry.
    if (last < count - 1 && band.bottom > edge)
        last = std::min(count - 1, last + columns_ * ((band.bottom - edge) / pitch + 1));
    focus_ = -1;
    if (!shift)
        ClearSelection();
    const int shiftUp = band.top;
    band.top = 0;
    band.bottom = Narrow(band.bottom - shiftUp);
    const int firstRow = first / columns_;
    // The cells stand where they are drawn: formats with texts beside the
    // thumbnail move them left.
    const int cellShift = CellShift();
    for (int p = first; p <= last; ++p) {
        const int k = p - firstRow * columns_;
        const int left = columnGap_ + (cellWidth_ + columnGap_) * (k % columns_) - cellShift;
        const int top = rowGap_ + pitch * (k / columns_);
        const ShortRect cell(Narrow(left), Narrow(top), Narrow(left + cellWidth_), Narrow(top + cellHeight_));
        // The range runs row by row and so holds cells to the left or right of the band, which are
        // dropped here.
        if (!Meets(cell, band))
            continue;
        const int16_t entry = static_cast<int16_t>(GetEntryAtPosition(p));
        if (entry < 0)
            continue;
        // With shift the band reverses the state of each entry it meets. Without shift the
        // selection was cleared above, so each one is added.
        if (!shift || !IsEntrySelected(entry)) {
            AddToSelection(entry);
            focus_ = entry;
        } else {
            RemoveFromSelection(entry);
        }
    }
}

void ThumbnailListBase::OnDoubleClick(const ViewMouseMessage& message) { OpenSelectedEntries(message.flags); }

// ---- Opening ---------------------------------------------------------------------------------

int ThumbnailListBase::OpenSelectedEntries(uint16_t flags)
{
    if (content_ == nullptr || selectedCount_ == 0)
        return 0;
    // Works on a copy, because opening an entry can rebuild the list, which frees the selection
    // array.
    const std::vector<int16_t> chosen(selection_.get(), selection_.get() + selectedCount_);
    bool refused = false;
    // All entries are checked before any is opened. One with several pages is named in a message,
    // and a single such entry stops the whole command.
    for (const int16_t entry : chosen) {
        MediaFile* item = content_->GetItem(entry);
        if (item != nullptr && item->GetPageCount() > 1) {
            char label[256] = {};
            GetEntryLabel(entry, label, sizeof label);
            ContactSheetContent::ShowFormattedMessage(kStringMultiPageNotOpened, label, MB_OK);
            refused = true;
        }
    }
    if (refused)
        return 0;
    openFlag_ = ImageResolutionOn() ? 0 : 1;
    if (!SetOpenResolutionForSelection(static_cast<int>(chosen.size()), chosen.data(),
                                       (flags & kPointerControl) != 0 ? 1 : 0, openFlag_))
        return 0;
    ContactSheetContent* content = content_;
    const int16_t level = PushProgressStage(static_cast<int16_t>(chosen.size()));
    BeginProgress(level, kStringOpeningEntries);
    int opened = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        SetProgressStageDone(level, static_cast<int16_t>(i));
        const uint32_t generation = content->GetListGeneration();
        // The first entry that fails to open ends the loop. The result counts the entries opened
        // before it.
        if (!content->OpenItem(chosen[i], openFlag_, nullptr))
            break;
        ++opened;
        // The open rebuilt the list: the other indexes name other entries now.
        if (content->GetListGeneration() != generation)
            break;
        if (UpdateProgress(kProgressUpdateCancellable, 100) == kStatusAlreadyReported)
            break;
    }
    // The loop leaves by break and not by return, so this always runs and the progress window is
    // closed after a failure or a cancel too.
    SetProgressDepth(level);
    SetProgressText("");
    EndProgressTitle();
    UpdateProgress(kProgressEnd, 0);
    return opened;
}

// ---- Commands ---------------------------------------------------------------------------------

int ThumbnailListBase::HasInfoTarget()
{
    if (selectedCount_ == 1)
        return 1;
    // Several selected entries have no common information. With none selected, the content itself
    // has to offer some.
    if (selectedCount_ != 0 || content_ == nullptr)
        return 0;
    // Photo CD discs and catalogs have information of their own.
    return content_->IsPhotoCdContent() || dynamic_cast<CatalogContent*>(content_) != nullptr ? 1 : 0;
}

void ThumbnailListBase::ShowInfo()
{
    if (content_ == nullptr)
        return;
    if (selectedCount_ == 1)
        content_->ShowItemInfo(selection_[0]);
    else if (selectedCount_ == 0)
        content_->ShowContentInfo();
}

void ThumbnailListBase::SaveSelectedAs()
{
    if (content_ == nullptr)
        return;
    std::vector<MediaFile*> entries;
    for (int i = 0; i < selectedCount_; ++i) {
        // Entries of other kinds are passed over without a message, as are entries whose item
        // cannot be had. UpdateSaveAs tests the same three kinds, so the lists have to be kept
        // alike.
        const int32_t kind = content_->GetItemKind(selection_[i]);
        if (kind != kEntryKindImage && kind != kEntryKindPhotoPage && kind != kEntryKindJournal)
            continue;
        if (MediaFile* item = content_->GetItem(selection_[i]))
            entries.push_back(item);
    }
    if (!entries.empty())
        SaveEntriesAs(entries.data(), static_cast<int>(entries.size()));
}

void ThumbnailListBase::MailSelectedEntries()
{
    if (content_ == nullptr || selectedCount_ == 0)
        return;
    // The array has room for the whole selection, but entries without an item are left out, so
    // count and not selectedCount_ is handed on.
    std::unique_ptr<MediaFile*[]> entries(new (std::nothrow) MediaFile*[selectedCount_]);
    if (entries == nullptr) {
        AfxMessageBox(kStringNoMemoryForList);
        return;
    }
    int count = 0;
    for (int i = 0; i < selectedCount_; ++i)
        if (MediaFile* item = content_->GetItem(selection_[i]))
            entries[count++] = item;
    SendEntriesByMail(entries.get(), count);
}

int ThumbnailListBase::RunDisplayOptionsDialog()
{
    if (g_calls.runDisplayOptionsDialog == nullptr || g_calls.runDisplayOptionsDialog() != IDOK)
        return 0;
    // The order matters: the new settings give the cell sizes, LayoutGrid derives the rows from
    // them, and the scroll bar needs those rows. LayoutGrid writes to local copies here, so
    // clientRect is not changed.
    int32_t small = 0;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, nullptr, nullptr, &colour);
    SetDisplayOptions(small, colour);
    int16_t width = Narrow(display_.clientRect.right - display_.clientRect.left);
    int16_t height = Narrow(display_.clientRect.bottom - display_.clientRect.top);
    LayoutGrid(&width, &height, 0);
    RefreshLayout();
    UpdateScrollBar();
    InvalidateView();
    return 1;
}

// ---- Update handlers ----------------------------------------------------------------------------

void ThumbnailListBase::UpdateMoveFiles(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }
void ThumbnailListBase::UpdateCopyFiles(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }
// Saving in place is disabled for this grid whatever is selected.
void ThumbnailListBase::UpdateSave(CommandUiState* state) { ApplyEnabled(state, false); }

void ThumbnailListBase::UpdateSaveAs(CommandUiState* state)
{
    bool enabled = false;
    if (selectedCount_ == 1 && content_ != nullptr) {
        const int32_t kind = content_->GetItemKind(selection_[0]);
        enabled = kind == kEntryKindImage || kind == kEntryKindPhotoPage || kind == kEntryKindJournal;
    }
    ApplyEnabled(state, enabled);
}

void ThumbnailListBase::UpdatePrintSelected(CommandUiState* state)
{
    bool enabled = selectedCount_ > 0 && content_ != nullptr;
    // Stops at the first selected entry that is not a picture, since one is enough to disable
    // printing. The printer is asked about after that.
    for (int i = 0; enabled && i < selectedCount_; ++i)
        enabled = content_->GetItemKind(selection_[i]) == kEntryKindImage;
    if (enabled) {
        ImagingAppServices* services = GetAppServices();
        enabled = services != nullptr && services->HasDefaultPrinter() != 0;
    }
    ApplyEnabled(state, enabled);
}

void ThumbnailListBase::UpdateInfo(CommandUiState* state) { ApplyEnabled(state, HasInfoTarget() != 0); }
void ThumbnailListBase::UpdateDeleteFiles(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }

void ThumbnailListBase::UpdateSelectAll(CommandUiState* state)
{
    const int count = GetEntryCount();
    // Turned off once everything is selected, and for an empty grid.
    ApplyEnabled(state, count > 0 && selectedCount_ < count);
}

void ThumbnailListBase::UpdateSelectNone(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }

void ThumbnailListBase::UpdateRefreshThumbnails(CommandUiState* state)
{
    bool enabled = false;
    // One picture in the selection is enough here, unlike printing, which needs all of them to be
    // pictures.
    for (int i = 0; !enabled && content_ != nullptr && i < selectedCount_; ++i)
        enabled = content_->IsItemImage(selection_[i]) != 0;
    ApplyEnabled(state, enabled);
}

// The sort commands stay enabled even for the current order, which is shown by the check mark;
// choosing it again has no effect in SortByOrder.
void ThumbnailListBase::UpdateSortByDate(CommandUiState* state) { ApplySortState(state, sortOrder_ == kSortByDate); }
void ThumbnailListBase::UpdateSortByName(CommandUiState* state) { ApplySortState(state, sortOrder_ == kSortByName); }
void ThumbnailListBase::UpdateSortByType(CommandUiState* state) { ApplySortState(state, sortOrder_ == kSortByType); }
void ThumbnailListBase::UpdateSortBySize(CommandUiState* state) { ApplySortState(state, sortOrder_ == kSortBySize); }
void ThumbnailListBase::UpdateRename(CommandUiState* state) { ApplyEnabled(state, selectedCount_ == 1); }
void ThumbnailListBase::UpdateOpen(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }
void ThumbnailListBase::UpdateMail(CommandUiState* state) { ApplyEnabled(state, selectedCount_ > 0); }
