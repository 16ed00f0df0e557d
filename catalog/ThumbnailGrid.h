// The core of every contact-sheet view: the collection list core with the
// three view formats of catalogs (big cards, small thumbnails, a list with
// texts), the search for the next entry that matches a collection query and
// the sort by catalog text. The view format is kept in the registry
// ("Collection" / "View Format") and read by each view when it is made, so
// every contact sheet shows the format last chosen in any catalog window.
//
//   format   cell        thumbnail   column gap   row gap   name
//   big      153 x 153   96 x 96     8            8         on
//   small     68 x 68    64 x 64     8            8         off
//   list      36 x 36    32 x 32     128          4         off
//
// The list format has one column; each cell moves left by the column gap
// less 4, so the thumbnail sits 4 pixels from the left edge and the name and
// the first catalog text line use the room to its right.
#pragma once

#include <cstdint>

#include "catalog/CollectionListCore.h"
#include "catalog/CollectionQuery.h"
#include "platform/win/WinTypes.h"

struct DragRecord;

enum ThumbnailGridFormat : int32_t {
    kGridFormatBig = 0,
    kGridFormatSmall = 1,
    kGridFormatList = 2,
};

// The highlight of selected cells and the backdrop behind the others.
constexpr COLORREF kGridHighlightColour = RGB(0, 255, 0);
constexpr COLORREF kGridBackdropColour = RGB(34, 42, 55);
// The card picture of the big format.
constexpr UINT kGridCardBitmap = 701;
// The caption of the progress window while entries are handed over.
constexpr UINT kStringHandingOverEntries = 5314;
constexpr const char* kCollectionSection = "Collection";
constexpr const char* kViewFormatEntry = "View Format";

// The format the registry holds (1 small, 2 list, anything else big).
int32_t ReadGridViewFormat();
void WriteGridViewFormat(int32_t format);

class ThumbnailGrid : public CollectionListCore {
public:
    ThumbnailGrid();
    ~ThumbnailGrid() override;

    // ---- Replaced -------------------------------------------------------------
    void Reset() override;
    int GetCellRect(int entry, ShortRect* rect) override;
    int LayoutGrid(int16_t* width, int16_t* height, int flag) override;
    // The sizes of the view format; the small flag and the colour are
    // ignored (the highlight is always green).
    void SetDisplayOptions(int32_t small, COLORREF highlight) override;
    void SortEntries() override;
    void DrawCellFrame(int entry, const ShortRect& cell) override;
    void DrawSelectionFrame(int entry, const ShortRect& cell) override;
    ShortRect CentreImageBox(const ShortRect& cell) const override;
    void DrawImageFrame(const ShortRect& covered) override;
    // Labels on paper: the name under a big cell, the name and the first
    // catalog line beside a list cell, none for small cells.
    void PrintCellLabels(int entry, const RECT& cell) override;

    // ---- Its own, in order ----------------------------------------------------
    virtual void ResetFind() { findPosition_ = -1; }
    virtual void SetQuery(const CollectionQuery& query);
    // The find dialog: each search it runs starts from the top.
    virtual void RunFindDialog();
    virtual void FindNextCommand() { FindNext(); }
    // 1 when an entry was found.
    virtual int FindNext();
    virtual void SortByCatalogText();
    // Plays the selection (every entry when none is selected) full screen,
    // one 640 x 480 slide per picture, with the options the dialog gives;
    // entries that are not pictures are left out.
    virtual void ShowSelectionAsSlideShow();
    // The options dialog: 1 for OK.
    virtual int RunSlideShowOptionsDialog();
    virtual int16_t GetTransitionIndex() const;
    // The transition id of the chosen index; -1 draws one for each slide.
    virtual int32_t GetTransitionCode() const;
    virtual void SetTransitionIndex(int16_t index);
    virtual int16_t GetAdvanceSeconds() const;
    virtual int32_t IsTimedAdvance() const;
    virtual void SetBigFormat() { SetViewFormat(kGridFormatBig); }
    virtual void SetSmallFormat() { SetViewFormat(kGridFormatSmall); }
    virtual void SetListFormat() { SetViewFormat(kGridFormatList); }
    // Whether the entry matches the query copy, by the facts its catalog
    // entry holds: the file name (criterion 0), the drive (1: the mount
    // point that holds the path), the file type (2), the creation,
    // modification and adding day (3 to 5), the size in kilobytes (6) and
    // the note, first and second line (8 to 10). A name or drive text with
    // wildcards is a pattern the whole text fits. Entries of contents
    // without a catalog never match.
    virtual int EntryMatchesQuery(int entry);

    // ---- Window: labels with an alignment (0 left, 1 centred, 2 right) and
    // the card picture of the big format.
    virtual void DrawAlignedLabel(const char* text, const ShortRect& rect, int alignment);
    virtual void DrawCardPicture(const ShortRect& /*cell*/) {}

    // ---- What the application asks of any grid --------------------------------
    // The label settings changed: the grid lays itself out and draws again.
    virtual void RedrawLabels(int32_t sizeSwitch, COLORREF colour);
    // Takes what a drag from another window of the program brings (the
    // application's drag record) and answers the result of the hand-over:
    // 0 stops the drag. A grid that adds no entries takes nothing.
    virtual int TakeInternalDrop(DragRecord* drag);

    // ---- Dragging the selection to another window ------------------------------
    // Outside the view: asks the application for a target under the screen
    // point for pictures, photo pages, movies and sounds; the answer is the
    // pending hand-over. Back over the view: nothing is pending.
    int TrackDragOut(ShortPoint screen) override;
    // The release hands the selection to the target, entry by entry under a
    // progress window: another catalog gets copies of the entries, other
    // targets the loaded pictures (a slide show takes them at 512 x 384 and
    // 72 dpi, and reports the build times when "SlideShow" / "ShowTimings"
    // is set).
    void DeliverSelection() override;
    const DragRecord& GetHandOver() const { return handOver_; }
    int IsDeliveryPending() const { return pendingDelivery_; }

    void SetViewFormat(int32_t format);
    int32_t GetViewFormat() const { return format_; }
    int GetFoundFlag() const { return found_; }
    int16_t GetFindPosition() const { return findPosition_; }
    const CollectionQuery& GetQueryCopy() const { return query_; }
    const DynString& GetQueryText() const { return queryText_; }
    // The last label settings handed to RedrawLabels.
    int32_t LabelSizeSwitch() const { return sizeSwitch_; }
    COLORREF HighlightColour() const { return colour_; }

protected:
    int16_t CellShift() const override;
    // Fills the hand-over description for a drag of the selection (nothing
    // handed yet, the kind of the first entry, a journal counted as a
    // picture) and answers that kind.
    int32_t PrepareHandOver();
    DragRecord& HandOver() { return handOver_; }

private:
    void ApplyFormatSizes();
    int FindNextMatch(int count);

    CollectionQuery query_;
    DynString queryText_;
    int32_t found_ = 0;
    int16_t findPosition_ = -1;
    int32_t format_ = kGridFormatBig;
    int32_t sizeSwitch_ = 0;
    COLORREF colour_ = 0;
};

// Implemented by the contact-sheet views, so that code outside the catalog
// finds the grid of any view it holds.
class ThumbnailGridView {
public:
    virtual ThumbnailGrid* GetThumbnailGrid() = 0;

protected:
    ~ThumbnailGridView() = default;
};
