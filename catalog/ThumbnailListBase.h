// The lowest level of every contact-sheet view core: it maps the entries of
// a contact-sheet content to display positions, lays them out as a grid of
// cells, draws the cells lazily (a paint only marks cells; each idle call
// draws one), keeps the selection (click, Shift-click, rubber band), puts a
// status text for the selection on the status bar, sorts the entries and
// offers the entry commands and their update handlers.
//
// The operations that need the view's window (invalidate, update, scroll
// bar, label text, point test, drag start, mail) are empty here; the view
// cores above supply them.
//
//   core.SetContent(&content);
//   core.PrepareForDrawing();          // display options, arrays
//   core.OnSize(640, 480);             // columns and rows
//   core.RedrawRect(nullptr);          // marks the visible cells
//   while (core.HasDirtyCells()) core.OnIdle(0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imagedoc/ViewCoreBase.h"
#include "imaging/image/ImageWindows.h"
#include "model/DragRecord.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class ContactSheetContent;
class MediaFile;
class SortKey;
struct CommandUiState;

// Cell geometry.
constexpr int16_t kSmallCellSide = 92;
constexpr int16_t kSmallThumbnailSide = 78;
constexpr int16_t kLargeCellSide = 122;
constexpr int16_t kLargeThumbnailSide = 96;
constexpr int16_t kThumbnailColumnGap = 8;
constexpr int16_t kSmallRowGap = 28;
// The labels below a cell that a paint marks with it.
constexpr int16_t kCellLabelDepth = 20;

// Strings of the resource library.
constexpr UINT kStringOpeningEntries = 5000;
constexpr UINT kStringSortingEntries = 5312;
constexpr UINT kStringNoMemoryForList = 7001;
constexpr UINT kStringUnknownFileType = 8613;
constexpr UINT kStringUnknownKind = 8612;
constexpr UINT kStringStatusOneImage = 8901;
constexpr UINT kStringStatusAllEntries = 8902;
constexpr UINT kStringStatusSelection = 8903;
constexpr UINT kStringStatusOneEntry = 8904;
constexpr UINT kStringMultiPageNotOpened = 10001;
constexpr UINT kStringPrintingPictures = 5002;
constexpr UINT kStringFaxingPictures = 5005;

// Flags of a pointer message.
constexpr uint16_t kPointerShift = 0x0400;
constexpr uint16_t kPointerControl = 0x1000;

// Sort order of the catalog's own text (sorted by the grid above).
constexpr int32_t kSortByCatalogText = 1;

// What the list core asks of the application: the display options dialog
// (1 for OK; it stores the contact-sheet label settings) and the
// "Image Resolution" preference. Installed at start-up; without it the
// dialog answers Cancel and the preference is off.
struct ThumbnailListCalls {
    int (*runDisplayOptionsDialog)() = nullptr;
    int (*imageResolutionSetting)() = nullptr;
};
// Null takes the calls away.
void SetThumbnailListCalls(const ThumbnailListCalls* calls);
const ThumbnailListCalls& GetThumbnailListCalls();

// The file-type and kind names of the status texts.
UINT FileTypeNameString(int fileType);
UINT EntryKindNameString(int32_t kind);
// "%6.2f MB", "%6.2f KB" or "%d bytes".
void FormatByteCount(double bytes, char* buffer, size_t size);

class ThumbnailListBase : public ViewCoreBase {
public:
    ThumbnailListBase();
    ~ThumbnailListBase() override;

    // ---- View core ----------------------------------------------------------
    // The idle call: the status text, then one dirty cell.
    void OnIdle(LONG) override { SelectionStatusText(); }
    void OnSize(int width, int height) override;
    void Activate() override;
    void Deactivate() override;
    void Reset() override;
    void SelectionStatusText();
    void InvalidateView() { Invalidate(nullptr); }
    void RefreshLayout() { RecalculateLayout(); }

    // ---- Commands -----------------------------------------------------------
    virtual void SaveSelectedAs();
    // The selected pictures, one printed image per page, and the sheet
    // itself, page after page, to the Print dialog's printer.
    virtual void PrintSelectedEntries() { PrintSelectedEntriesTo(0); }
    virtual void PrintContactSheet() { PrintContactSheetTo(0); }
    // The same to a print destination (the job layer's codes).
    void PrintSelectedEntriesTo(int destination);
    void PrintContactSheetTo(int destination);
    // A cell rectangle in points on the page: a light grey box, outlined.
    void ToPrinterRect(const RECT& rect);
    // The labels of a cell on paper, in points.
    virtual void PrintCellLabels(int entry, const RECT& cell);
    virtual void ShowInfo();
    // Deletes the files of the selected entries and their entries after a
    // Yes; a file that cannot be deleted keeps its entry and is named in
    // one message at the end.
    virtual void DeleteSelectedFiles();
    // Dialog 336; 1 when OK changed the display options.
    virtual int RunDisplayOptionsDialog();
    virtual void SelectAllEntries();
    virtual void SelectNone();
    // New thumbnails for the selected pictures; only cells in view are
    // drawn again.
    virtual void RefreshSelectedThumbnails();
    virtual void SortByDate();
    virtual void SortByName();
    virtual void SortByType();
    virtual void SortBySize();
    // Renames the first selected entry's file, then its entry (dialog 605).
    virtual void RenameSelectedEntry();
    // Move or copy the selected entries' files to a folder the user picks,
    // asking before an existing file is replaced.
    virtual void MoveSelectedFiles();
    virtual void CopySelectedFiles();

    void TransferSelectedFiles(bool move);

    // ---- Update handlers: the state's enabled (and checked) field, applied
    // to its command-update object.
    virtual void UpdateMoveFiles(CommandUiState* state);
    virtual void UpdateCopyFiles(CommandUiState* state);
    virtual void UpdateSave(CommandUiState* state);
    virtual void UpdateSaveAs(CommandUiState* state);
    virtual void UpdatePrintSelected(CommandUiState* state);
    virtual void UpdateInfo(CommandUiState* state);
    virtual void UpdateDeleteFiles(CommandUiState* state);
    virtual void UpdateSelectAll(CommandUiState* state);
    virtual void UpdateSelectNone(CommandUiState* state);
    virtual void UpdateRefreshThumbnails(CommandUiState* state);
    virtual void UpdateSortByDate(CommandUiState* state);
    virtual void UpdateSortByName(CommandUiState* state);
    virtual void UpdateSortByType(CommandUiState* state);
    virtual void UpdateSortBySize(CommandUiState* state);
    virtual void UpdateRename(CommandUiState* state);
    virtual void UpdateOpen(CommandUiState* state);

    // ---- Pointer: 1 from a press when the view is to capture the pointer.
    virtual int OnButtonDown(const ViewMouseMessage& message);
    virtual void OnButtonUp(const ViewMouseMessage& message);
    virtual void OnPointerMove(const ViewMouseMessage& message);
    virtual void OnDoubleClick(const ViewMouseMessage& message);

    virtual void MailSelectedEntries();
    virtual void UpdateMail(CommandUiState* state);
    // Window: hands the entries to the mail program; 1 when sent.
    virtual int SendEntriesByMail(MediaFile** /*entries*/, int /*count*/) { return 0; }
    virtual void SetContent(ContactSheetContent* content) { content_ = content; }
    virtual ContactSheetContent* GetContent() const { return content_; }
    // The entry's file name (empty out of range).
    virtual void GetEntryLabel(int entry, char* buffer, size_t size);

    // ---- Accessors ------------------------------------------------------------
    virtual int16_t GetColumnCount() const { return columns_; }
    virtual int16_t GetSelectedCount() const { return selectedCount_; }
    virtual int GetEntryCount() const;
    virtual int16_t GetVisibleRowCount() const { return visibleRows_; }
    virtual const int16_t* GetSelection() const { return selection_.get(); }
    virtual int32_t GetSortOrder() const { return sortOrder_; }
    virtual int16_t GetTotalRowCount() const { return totalRows_; }
    virtual int HasInfoTarget();
    virtual void SetSelectedCount(int16_t count) { selectedCount_ = count; }
    virtual void SetSortOrder(int32_t order) { sortOrder_ = order; }

    // ---- Geometry -------------------------------------------------------------
    // The cell of an entry in view coordinates: 1 with the rectangle when it
    // lies in the visible rows, 0 when not; 1 without a rectangle for an
    // empty content.
    virtual int GetCellRect(int entry, ShortRect* rect);
    // Fits the grid in the size (in and out: the size the grid takes); 1
    // when every row is visible.
    virtual int LayoutGrid(int16_t* width, int16_t* height, int flag);
    virtual int16_t GetCellWidth() const { return cellWidth_; }
    virtual int16_t GetCellHeight() const { return cellHeight_; }
    virtual int16_t GetColumnGap() const { return columnGap_; }
    virtual int16_t GetRowGap() const { return rowGap_; }
    virtual void SetDisplayOptions(int32_t small, COLORREF highlight);
    // New arrays for the content's entries: the selection is emptied.
    virtual void RebuildEntryArrays();
    virtual void SortEntries();
    virtual int OpenSelectedEntries(uint16_t flags);
    virtual void ShowContextMenu(ShortPoint) {}
    // Marks the visible cells meeting the rectangle (null: all) for drawing.
    virtual void RedrawRect(const ShortRect* rect);
    virtual void UpdateScrollBar() {}
    // Makes `row` the first visible row (held to the rows there are).
    virtual void ScrollToRow(int row);

    // ---- Drawing --------------------------------------------------------------
    virtual void DrawCellFrame(int entry, const ShortRect& cell);
    virtual void DrawSelectionFrame(int entry, const ShortRect& cell);
    virtual void DrawEntryImage(int entry, const ShortRect& cell);
    virtual void DrawImageFrame(const ShortRect& covered);
    virtual ShortRect CentreImageBox(const ShortRect& cell) const;
    // The display options of the contact-sheet settings; the arrays when
    // there are none yet.
    virtual void PrepareForDrawing();
    // Window: draws one label, left-aligned in the rectangle.
    virtual void DrawLabelText(const char* /*text*/, const ShortRect& /*rect*/) {}
    virtual int16_t GetTextLineHeight() const { return small_ ? 10 : 12; }
    virtual int IsPointInView(ShortPoint) { return 1; }

    // ---- Display order, focus, drag -------------------------------------------
    virtual int GetPositionOfEntry(int entry) const;
    virtual int GetEntryAtPosition(int position) const;
    // Sorts the display order by stable insertion under a progress window.
    virtual void SortWithComparator(SortKey& key);
    virtual void SortWithFunction(int (*precedes)(ThumbnailListBase* core, int entry, int placed));
    virtual int16_t GetFocusEntry() const { return focus_; }
    virtual int HasFocusEntry() const { return focus_ >= 0; }
    virtual void SetFocusEntry(int16_t entry) { focus_ = entry; }
    virtual void SelectEntryOnce(int16_t entry);
    // Hand-over of the selection to another window by dragging it there.
    virtual int TrackDragOut(ShortPoint /*screen*/) { return 0; }
    virtual void DeliverSelection() {}
    // Window: 1 when an OLE drag of the selection ran.
    virtual int StartEntryDrag() { return 0; }
    // Window: the drag pointer (1) or the arrow (0).
    virtual void SetDragPointer(int /*dragging*/) {}

    // ---- Not virtual ------------------------------------------------------------
    void ClearSelection();
    void AddToSelection(int16_t entry);
    int IsEntrySelected(int16_t entry) const;
    void RemoveFromSelection(int16_t entry);
    // The first and last visible positions whose cells meet the rectangle
    // (view coordinates); 0 when none does.
    int FindPositionsInRect(const ShortRect& rect, int* first, int* last);
    // Draws the band's inverting outline, or takes it away when drawn.
    void ToggleBandOutline();
    ShortPoint GetLastScreenPoint() const { return lastScreen_; }
    ShortPoint GetLastClientPoint() const { return lastClient_; }
    void SetLastPoints(ShortPoint screen, ShortPoint client)
    {
        lastScreen_ = screen;
        lastClient_ = client;
    }

    ImageWindowRecord& DrawingRecord() { return display_; }
    int32_t GetFirstVisibleRow() const { return firstRow_; }
    int IsBandActive() const { return bandActive_ != 0; }
    ShortRect GetBandRect() const { return band_; }
    int IsButtonDown() const { return buttonDown_ != 0; }
    int HasDirtyCells() const { return anyDirty_ != 0; }
    int IsCellDirty(int entry) const;
    int32_t GetNumberFlag() const { return numberFlag_; }
    int32_t GetNameFlag() const { return nameFlag_; }
    int32_t IsSmall() const { return small_; }
    COLORREF GetHighlightColour() const { return highlight_; }
    int32_t GetOpenFlag() const { return openFlag_; }
    int GetSelectionChangedFlag() const { return selectionChanged_; }
    // The drawn thumbnail of the entry relative to its cell.
    ShortRect GetImageRect(int entry) const;

protected:
    // Without the dirty array cells are drawn when painted.
    void DropDirtyArray() { dirty_.reset(); }
    void PublishStatusText();
    void DrawCellNow(int entry);
    // Draws every cell a paint marked, at once; for the times no idle call
    // will come (a modal loop that runs none).
    void DrawDirtyCellsNow();
    void SortByOrder(int32_t order);
    int16_t RowPitch() const { return static_cast<int16_t>(cellHeight_ + rowGap_); }
    // The cell of a position in the visible rows.
    ShortRect CellOfPosition(int position) const;
    // How far every cell moves left of its grid place (formats whose texts
    // sit right of the thumbnail).
    virtual int16_t CellShift() const { return 0; }
    int ImageResolutionOn() const;
    template <class Precedes>
    void InsertionSort(Precedes precedes);

    int32_t buttonDown_ = 0;
    int32_t pendingDelivery_ = 0;
    DragRecord handOver_;
    int16_t handedOver_ = 0;
    int16_t handOverLeft_ = 0;
    ContactSheetContent* content_ = nullptr;
    ImageWindowRecord display_;
    // Layout words: first visible row, columns and the first row below the
    // visible ones.
    int32_t firstRow_ = 0;
    int32_t firstRowBelow_ = 1;
    int16_t columns_ = 1;
    int16_t visibleRows_ = 1;
    int16_t totalRows_ = 1;
    int32_t sortOrder_ = 2;
    std::unique_ptr<int16_t[]> order_;
    std::unique_ptr<int16_t[]> selection_;
    int arraySize_ = 0;
    int16_t selectedCount_ = 0;
    int32_t selectionChanged_ = 1;
    ShortRect band_;
    int32_t bandActive_ = 0;
    int32_t bandShown_ = 0;
    std::unique_ptr<uint8_t[]> dirty_;
    int32_t anyDirty_ = 0;
    std::unique_ptr<ShortRect[]> imageRects_;
    int32_t openFlag_ = 1;
    int16_t cellWidth_ = kLargeCellSide;
    int16_t cellHeight_ = kLargeCellSide;
    int16_t thumbnailWidth_ = kLargeThumbnailSide;
    int16_t thumbnailHeight_ = kLargeThumbnailSide;
    int16_t columnGap_ = kThumbnailColumnGap;
    int16_t rowGap_ = kSmallRowGap;
    int32_t small_ = 0;
    int32_t numberFlag_ = 1;
    int32_t nameFlag_ = 1;
    COLORREF highlight_ = 0;
    int16_t focus_ = -1;
    ShortPoint lastScreen_;
    ShortPoint lastClient_;
};
